// The player's clock never goes back while it runs: an anchor behind it slows it until the sound
// it follows catches up, one ahead of it is taken at once, and one of an older generation is
// refused. A clock that follows a leader reads the leader's time while running, its own held.

#include "platform/playback/PlaybackClock.h"
#include "platform/core/HostClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace qv::platform;

namespace {

double secondsOf(const PlaybackClock& clock)
{
    return clock.now().seconds();
}

// Waits (a condition on the host clock) until `ns` have passed since `fromNs`.
void passUntil(int64_t fromNs, int64_t ns)
{
    while (HostClock::nowNanoseconds() - fromNs < ns)
        std::this_thread::yield();
}

} // namespace

TEST(PlaybackClock, AnAnchorBehindSlowsTheClockUntilTheSoundCatchesUpAndOneAheadIsTakenAtOnce)
{
    // How far behind the sound is heard, and how long the clock takes to meet it.
    const struct {
        double behind;
        int64_t meetsWithinNs;
    } cases[] = {
        { 0.05, PlaybackClock::kCatchUpNs }, { 0.13, PlaybackClock::kCatchUpNs },
        { 0.6, 600'000'000 }, // further than the catch-up span: the clock waits for it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behind);
        PlaybackClock clock;
        const uint64_t generation = clock.hold(MediaTime::fromSeconds(3.0));
        ASSERT_TRUE(clock.anchor(
            generation, MediaTime::fromSeconds(3.0), HostClock::nowNanoseconds(), 1.0));
        const double before = secondsOf(clock);
        const int64_t anchoredNs = HostClock::nowNanoseconds();
        const double heard = before - c.behind;
        ASSERT_TRUE(clock.anchor(generation, MediaTime::fromSeconds(heard), anchoredNs, 1.0));
        // Never back, also while it slows down.
        double last = before;
        while (HostClock::nowNanoseconds() - anchoredNs < c.meetsWithinNs) {
            const double now = secondsOf(clock);
            ASSERT_GE(now, last);
            last = now;
        }
        passUntil(anchoredNs, c.meetsWithinNs + 1'000'000);
        // Met: the sound's time from there on.
        const double sound = heard + (HostClock::nowNanoseconds() - anchoredNs) / 1e9;
        EXPECT_NEAR(secondsOf(clock), sound, 0.002);
        EXPECT_TRUE(clock.isRunning());

        // Ahead of the clock: taken at once.
        const int64_t aheadNs = HostClock::nowNanoseconds();
        ASSERT_TRUE(clock.anchor(generation, MediaTime::fromSeconds(sound + 0.2), aheadNs, 1.0));
        EXPECT_NEAR(
            secondsOf(clock), sound + 0.2 + (HostClock::nowNanoseconds() - aheadNs) / 1e9, 0.002);
    }
}

TEST(PlaybackClock, HoldsRunsAndRefusesAnchorsOfAnOlderGeneration)
{
    PlaybackClock clock;
    const uint64_t first = clock.hold(MediaTime(7, 3));
    EXPECT_EQ(clock.now(), MediaTime(7, 3)) << "a held time reads exactly";
    EXPECT_FALSE(clock.isRunning());
    const uint64_t second = clock.run(MediaTime::fromSeconds(1.0), 1.0);
    EXPECT_FALSE(clock.anchor(first, MediaTime::fromSeconds(9.0), HostClock::nowNanoseconds(), 1))
        << "audio of a time a seek replaced";
    EXPECT_LT(secondsOf(clock), 2.0);
    // A hold goes where it is told, back included; the limit caps every reading.
    EXPECT_NE(clock.hold(MediaTime::fromSeconds(0.5)), second);
    EXPECT_EQ(secondsOf(clock), 0.5);
    clock.setLimit(MediaTime::fromSeconds(0.25));
    EXPECT_EQ(secondsOf(clock), 0.25);
}

TEST(PlaybackClock, AFollowerReadsItsLeadersTimeWhileRunningAndItsOwnWhenHeld)
{
    auto leader = std::make_shared<PlaybackClock>();
    PlaybackClock follower;
    EXPECT_FALSE(
        follower.follow(std::shared_ptr<const PlaybackClock>(std::shared_ptr<void>(), &follower)))
        << "itself";
    ASSERT_TRUE(follower.follow(leader));
    auto third = std::make_shared<PlaybackClock>();
    EXPECT_FALSE(third->follow(std::shared_ptr<const PlaybackClock>(leader, &follower)))
        << "a clock that follows another leads none";

    leader->hold(MediaTime::fromSeconds(4.0));
    follower.hold(MediaTime::fromSeconds(4.5));
    EXPECT_EQ(secondsOf(follower), 4.5);
    // Running while its leader still waits for its sound: the leader's time, standing.
    follower.run(MediaTime::fromSeconds(4.5), 1.0);
    EXPECT_EQ(secondsOf(follower), 4.0);
    leader->run(MediaTime::fromSeconds(4.0), 1.0);
    const double a = secondsOf(*leader), b = secondsOf(follower), c = secondsOf(*leader);
    EXPECT_LE(a, b);
    EXPECT_LE(b, c);
    // Held, where it reads as it stops.
    follower.holdNow();
    const double held = secondsOf(follower);
    passUntil(HostClock::nowNanoseconds(), 5'000'000);
    EXPECT_EQ(secondsOf(follower), held);
    EXPECT_GT(secondsOf(*leader), held);
    // Its own limit still caps it.
    follower.setLimit(MediaTime::fromSeconds(4.001));
    follower.run(MediaTime::fromSeconds(4.0), 1.0);
    EXPECT_EQ(secondsOf(follower), 4.001);
    follower.follow(nullptr);
    follower.hold(MediaTime::fromSeconds(1.0));
    EXPECT_EQ(secondsOf(follower), 1.0);
}

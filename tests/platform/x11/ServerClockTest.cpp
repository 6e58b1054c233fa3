// The X server's time placed on HostClock: an answer is used when it lies between sending the
// question and receiving the answer, a coarse clock's lag is taken up, and a counter cut to 32
// bits still fits; a server on another clock gives no time. Against Xvfb, the answer to a
// question lies between the two.

#include "platform/x11/ServerClock.h"
#include "TestSupport.h"
#include "platform/core/HostClock.h"
#include "platform/x11/X11Connection.h"

#include <gtest/gtest.h>

using namespace qv::platform;

namespace {

constexpr int64_t kMs = 1'000'000;

TEST(ServerClock, PlacesTheServersTimeBetweenQuestionAndAnswer)
{
    const int64_t sent = 5'000'000 * kMs + 300'000, received = sent + 40 * kMs;
    struct Case {
        uint64_t serverMs;
        int64_t sentNs, receivedNs;
        std::optional<int64_t> expected;
    };
    const Case cases[] = {
        // Read 12 ms after the question: the middle of that millisecond.
        { 5'000'012, sent, received, 5'000'012 * kMs + kMs / 2 },
        // A coarse clock a few milliseconds behind: no earlier than the question.
        { 4'999'994, sent, received, sent },
        // At the answer's own millisecond: no later than the answer.
        { 5'000'040, sent, received, received },
        // The low 32 bits of a count past 2^32 ms (about 50 days up).
        { 7, (int64_t(1) << 32) * kMs + 2 * kMs, (int64_t(1) << 32) * kMs + 20 * kMs,
            ((int64_t(1) << 32) + 7) * kMs + kMs / 2 },
        // Another clock: well before the question, or after the answer.
        { 4'000'000, sent, received, std::nullopt },
        { 5'000'060, sent, received, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerClock::hostTimeOf(c.serverMs, c.sentNs, c.receivedNs), c.expected)
            << "server at " << c.serverMs << " ms";
}

TEST(ServerClock, XvfbAnswersOnTheHostClock)
{
    if (!qv::test::haveX11())
        GTEST_SKIP() << "no X server (DISPLAY unset)";
    X11Connection x;
    ServerClock clock(x);
    const int64_t before = HostClock::nowNanoseconds();
    clock.ask();
    const auto at = clock.answer();
    const int64_t after = HostClock::nowNanoseconds();
    ASSERT_TRUE(at) << "the server's time is not on this machine's monotonic clock";
    EXPECT_GE(*at, before);
    EXPECT_LE(*at, after);
    EXPECT_FALSE(clock.answer()) << "one answer per question";
}

} // namespace

#include "services/TimerManager.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <atomic>
#include <thread>

using qv::TimerManager;
using qv::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// Runs the loop until a new repeating timer of `seconds` has fired three times: a timer of the
// same interval that was started earlier and still ran would have fired by then as well.
void runLongerThanOneInterval(double seconds)
{
    TimerManager witness;
    int ticks = 0;
    testing::internal::CaptureStdout();
    witness.schedule("witness", seconds, true, [&] { ++ticks; });
    EXPECT_TRUE(waitUntil([&] { return ticks >= 3; }));
    witness.invalidateAll();
    (void)testing::internal::GetCapturedStdout();
}

} // namespace

TEST(TimerManager, SchedulingAgainReplacesTheTimerWithoutAnInvalidationLine)
{
    TimerManager manager;
    int first = 0, second = 0;
    testing::internal::CaptureStdout();
    manager.schedule("recording.duration", 0.01, true, [&] { ++first; });
    manager.schedule("recording.duration", 0.01, true, [&] { ++second; });
    EXPECT_EQ(manager.activeTimerCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return second >= 3; }));
    EXPECT_EQ(first, 0);
    manager.invalidate("recording.duration");
    manager.invalidate("recording.duration"); // nothing left: no line
    manager.invalidateAll();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
        "⏱️ Timer scheduled: recording.duration (interval: 0.01s, repeats: true)\n"
        "⏱️ Timer scheduled: recording.duration (interval: 0.01s, repeats: true)\n"
        "⏱️ Timer invalidated: recording.duration\n"
        "⏱️ All timers invalidated (count: 0)\n");
    const int afterInvalidate = second;
    runLongerThanOneInterval(0.01);
    EXPECT_EQ(second, afterInvalidate);
}

TEST(TimerManager, FiredOneShotStaysInTheTableAsInactive)
{
    TimerManager manager;
    int fired = 0;
    manager.schedule("recording.autoStop", 0.0, false, [&] { ++fired; });
    manager.schedule("recording.countdown", 10.0, true, [] {});
    ASSERT_TRUE(waitUntil([&] { return fired == 1; }));
    EXPECT_FALSE(manager.isActive("recording.autoStop"));
    EXPECT_TRUE(manager.isActive("recording.countdown"));
    EXPECT_EQ(manager.activeTimerIDs(), std::vector<std::string> { "recording.countdown" });

    testing::internal::CaptureStdout();
    manager.invalidate("recording.autoStop");
    manager.invalidateAll();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "⏱️ Timer invalidated: recording.autoStop\n"
        "⏱️ All timers invalidated (count: 1)\n");
}

TEST(TimerManager, ScheduleOnceRemovesOnlyTheTimerThatFired)
{
    TimerManager manager;
    std::vector<std::string> events;
    testing::internal::CaptureStdout();
    manager.scheduleOnce("preview.autoClose", 0.0, [&] { events.push_back("first"); });
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
    EXPECT_FALSE(manager.isActive("preview.autoClose"));
    EXPECT_EQ(manager.activeTimerCount(), 0);

    // A block that schedules again under its own identifier keeps the new timer.
    manager.scheduleOnce("export.progress", 0.0, [&] {
        events.push_back("again");
        manager.schedule("export.progress", 0.01, true, [&] { events.push_back("tick"); });
    });
    ASSERT_TRUE(waitUntil([&] { return std::count(events.begin(), events.end(), "tick") >= 2; }));
    EXPECT_TRUE(manager.isActive("export.progress"));
    manager.invalidateAll();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        out.find("(interval: 0.0s, repeats: false)\n⏱️ Timer invalidated: preview.autoClose\n"),
        std::string::npos)
        << out;
    EXPECT_EQ(out.find("Timer invalidated: export.progress"), std::string::npos) << out;
    EXPECT_NE(out.find("All timers invalidated (count: 1)"), std::string::npos);
}

TEST(TimerManager, InvalidatingFromAnotherThreadStopsTheTimer)
{
    TimerManager manager;
    std::atomic<int> ticks = 0;
    manager.schedule("recording.cursorSampling", 0.005, true, [&] { ++ticks; });
    ASSERT_TRUE(waitUntil([&] { return ticks >= 2; }));
    std::thread([&] { manager.invalidate("recording.cursorSampling"); }).join();
    const int seen = ticks;
    runLongerThanOneInterval(0.005);
    EXPECT_EQ(ticks, seen);
    EXPECT_EQ(manager.activeTimerCount(), 0);
}

// One-shots fire and delete their timers on this thread while another thread stops them: a
// stop must never reach a timer that is already gone.
TEST(TimerManager, StopsFromAnotherThreadWhileOneShotsFireAndGo)
{
    TimerManager manager;
    std::vector<std::string> ids;
    for (int i = 0; i < 16; ++i)
        ids.push_back("oneShot." + std::to_string(i));
    std::atomic<bool> done = false;
    std::atomic<int> stops = 0;
    std::vector<int> firings; // per scheduled one-shot
    firings.reserve(16 * 1000);
    testing::internal::CaptureStdout();
    std::thread stopper([&] {
        while (!done) {
            for (const auto& id : ids)
                manager.invalidate(id);
            ++stops;
        }
    });
    for (int round = 0; round < 1000; ++round) {
        for (const auto& id : ids) {
            const size_t slot = firings.size();
            firings.push_back(0);
            manager.schedule(id, 0.0, false, [&firings, slot] { ++firings[slot]; });
        }
        // Fire what is due, then run the deletions the fired one-shots asked for.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    done = true;
    stopper.join();
    manager.invalidateAll();
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_GT(stops, 0);
    // A stop that reached a deleted timer shows in the sanitizer builds; here, that no one-shot
    // fired twice.
    EXPECT_EQ(std::count_if(firings.begin(), firings.end(), [](int n) { return n > 1; }), 0);
    EXPECT_EQ(manager.activeTimerCount(), 0);
}

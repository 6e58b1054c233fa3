#include "services/TimerManager.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using qv::TimerManager;
using qv::test::waitUntil;
using namespace std::chrono_literals;

TEST(TimerManager, IntervalsPrintAsShortestRoundTripWithAFraction)
{
    EXPECT_EQ(TimerManager::formatInterval(1.0), "1.0");
    EXPECT_EQ(TimerManager::formatInterval(0.1), "0.1");
    EXPECT_EQ(TimerManager::formatInterval(1.0 / 30.0), "0.03333333333333333");
    EXPECT_EQ(TimerManager::formatInterval(300), "300.0");
}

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
    waitUntil([] { return false; }, 50ms);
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
    waitUntil([] { return false; }, 20ms);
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
    waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(ticks, seen);
    EXPECT_EQ(manager.activeTimerCount(), 0);
}

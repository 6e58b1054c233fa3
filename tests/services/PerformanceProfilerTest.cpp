#include "services/PerformanceProfiler.h"

#include <gtest/gtest.h>

using qv::PerformanceProfiler;

TEST(PerformanceProfiler, FormatsTimesInTheirUnit)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = { { 0.0005, "500.00µs" }, { 0.001, "1.00ms" }, { 0.25, "250.00ms" },
        { 1.0, "1.00s" }, { 2, "2.00s" }, { -0.5, "-500000.00µs" } };
    for (const auto& c : cases)
        EXPECT_EQ(PerformanceProfiler::formatTime(c.seconds), c.text) << c.seconds;
}

TEST(PerformanceProfiler, CollectsOnlyWhileOnAndKeepsTheLastHundredTimes)
{
    PerformanceProfiler profiler;
    EXPECT_EQ(profiler.measure("off", [] { return 7; }), 7);
    profiler.record("off", 1.0);
    profiler.increment("off");
    auto lateTimer = profiler.startTiming("off");
    lateTimer();
    // Asked before any start (a start clears the metrics, so it would hide a stray record).
    EXPECT_FALSE(profiler.stats("off").has_value());

    testing::internal::CaptureStdout();
    profiler.start();
    (void)profiler.stats("seek"); // measurements count once the start has run on the queue

    profiler.record("seek", 0.25);
    profiler.record("seek", 0.75);
    EXPECT_EQ(profiler.stats("seek"), (PerformanceProfiler::Stats { 2, 500.0, 500.0 }));

    // 101 times: the count and the total cover all, the recent average only the last 100.
    profiler.record("window", 100.0);
    for (int i = 0; i < 100; ++i)
        profiler.record("window", 0.001);
    const auto window = profiler.stats("window");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->count, 101);
    EXPECT_NEAR(window->avgMs, (100.0 + 0.1) / 101 * 1000, 1e-6);
    EXPECT_NEAR(window->recentAvgMs, 1.0, 1e-9);

    EXPECT_EQ(profiler.measure("block", [] { return std::string("value"); }), "value");
    EXPECT_EQ(profiler.stats("block")->count, 1);

    auto timing = profiler.startTiming("timed");
    timing();
    EXPECT_EQ(profiler.stats("timed")->count, 1);

    // Once off again nothing counts, not even a closure from while it was on.
    auto stale = profiler.startTiming("seek");
    profiler.stop();
    (void)profiler.stats("seek"); // the stop has run on the queue
    stale();
    profiler.record("seek", 1.0);
    profiler.increment("seek");
    EXPECT_EQ(profiler.measure("seek", [] { return 8; }), 8);
    EXPECT_EQ(profiler.stats("seek"), (PerformanceProfiler::Stats { 2, 500.0, 500.0 }));
    (void)testing::internal::GetCapturedStdout();
}

TEST(PerformanceProfiler, ReportListsTimedMetricsInFullAndCountersShort)
{
    PerformanceProfiler profiler;
    testing::internal::CaptureStdout();
    profiler.start();
    (void)profiler.stats("none"); // measurements count once the start has run on the queue
    profiler.record("render", 0.5);
    profiler.increment("render");
    profiler.record("zero", 0.0);
    profiler.increment("cache.hit");
    profiler.record("seek", 2.0);
    profiler.stop();
    (void)profiler.stats("render"); // waits for the report
    const std::string out = testing::internal::GetCapturedStdout();

    const std::string rule(60, '=');
    EXPECT_EQ(
        out.rfind(
            "📊 PerformanceProfiler started\n\n" + rule + "\n📊 PERFORMANCE REPORT (Duration: ", 0),
        0u)
        << out;
    EXPECT_NE(out.find("\nseek:\n  Calls: 1 ("), std::string::npos);
    EXPECT_NE(out.find("\nrender:\n  Calls: 2 ("), std::string::npos) << out;
    EXPECT_NE(out.find("/sec)\n  Total: 500.00ms\n  Avg:   250.00ms\n  Min:   500.00ms\n"
                       "  Max:   500.00ms\n  Recent Avg: 500.00ms\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("\nzero:\n  Count: 1 ("), std::string::npos);
    EXPECT_NE(out.find("\ncache.hit:\n  Count: 1 ("), std::string::npos);
    // Largest total first.
    EXPECT_LT(out.find("\nseek:"), out.find("\nrender:"));
    EXPECT_LT(out.find("\nrender:"), out.find("\nzero:"));
    EXPECT_EQ(out.substr(out.size() - rule.size() - 3), "\n" + rule + "\n\n");
}

TEST(PerformanceProfiler, StopWithoutStartPrintsAnEmptyReport)
{
    PerformanceProfiler profiler;
    testing::internal::CaptureStdout();
    profiler.stop();
    profiler.printReport();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string rule(60, '=');
    const std::string report
        = "\n" + rule + "\n📊 PERFORMANCE REPORT (Duration: 0.0s)\n" + rule + "\n\n" + rule + "\n\n";
    EXPECT_EQ(out, report + report);
}

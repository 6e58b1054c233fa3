// The startup trace's report: its lines and numbers, one report per trace, and the log file in
// the application's log folder, appended block by block.

#include "recording/RecordingStartupProfiler.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using qv::RecordingStartupProfiler;

namespace {

// A file that can't be opened gives an empty string and no exception, so a missing log shows up as
// a failed expectation.
std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The search moves on by one character after each hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

class RecordingStartupProfilerTest : public testing::Test {
protected:
    // Each test gets a new folder, and the variable is set before the test body runs, so the log
    // starts out absent and the user's own is left alone.
    void SetUp() override { ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1); }
    qv::test::TempDir dir;
};

} // namespace

TEST_F(RecordingStartupProfilerTest, PrintsEachPhaseWithItsStepAndItsTotal)
{
    // The first number is the step since the previous event, the second the total since the start.
    // Both are rounded to one decimal: 0.04 prints as 0.0, and 12.25, which is exact in binary,
    // goes to the even digit as 12.2.
    const std::pair<std::pair<double, double>, std::string> rows[] = {
        { { 1234.56, 5.0 }, "   +1234.6ms /     5.0ms  phase" },
        { { 0.04, 0.04 }, "      +0.0ms /     0.0ms  phase" },
        { { 12.25, 99999.9 }, "     +12.2ms / 99999.9ms  phase" },
    };
    for (const auto& [numbers, line] : rows)
        EXPECT_EQ(
            RecordingStartupProfiler::eventLine(numbers.first, numbers.second, "phase"), line);

    // Times are in nanoseconds from a start of 0. 1'500'000 gives 1.5 ms and 4'000'000 gives a
    // step of 4.0 - 1.5 = 2.5 ms. The last event shares its time with the one before, so its step
    // is 0.0 and its total stays 4.0.
    const std::vector<RecordingStartupProfiler::Event> events
        = { { "recordButtonClicked", 1'500'000 }, { "prepareRecording.begin", 4'000'000 },
              { "cancelled.captureStartFailed", 4'000'000 } };
    EXPECT_EQ(RecordingStartupProfiler::reportText("window", 0, events, 2),
        "⏱️ Recording startup timing [window]\n"
        "   X11 content loads: 2\n"
        "      +1.5ms /     1.5ms  recordButtonClicked\n"
        "      +2.5ms /     4.0ms  prepareRecording.begin\n"
        "      +0.0ms /     4.0ms  cancelled.captureStartFailed");
}

TEST_F(RecordingStartupProfilerTest, ReportsOnceAndAppendsEachReportToTheLog)
{
    const auto log = dir / "state" / "quorvantelis" / "startup-timing.log";
    EXPECT_EQ(RecordingStartupProfiler::logFile(), log);
    RecordingStartupProfiler trace("display");
    trace.incrementShareableContentLoads();
    trace.mark("prepareRecording.begin");
    testing::internal::CaptureStdout();
    trace.report("firstVideoFrameAppended");
    // The second call must change nothing: neither the printed text, the log, nor the events.
    trace.report("again");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(printed, "⏱️ Recording startup timing [display]"), 1u);
    // Three events come from a single mark: the trace adds the button click itself, and the first
    // report adds its own reason at the end.
    ASSERT_EQ(trace.events().size(), 3u);
    EXPECT_EQ(trace.events().front().name, "recordButtonClicked");
    EXPECT_EQ(trace.events().back().name, "firstVideoFrameAppended");
    EXPECT_NE(printed.find("   X11 content loads: 1\n"), std::string::npos);

    RecordingStartupProfiler("area").report("cancelled.areaStartFailed");
    const std::string text = readAll(log);
    // One header for each of the two traces shows that the second was appended without overwriting
    // the first, and that the repeated report wrote none.
    EXPECT_EQ(count(text, "\n===== "), 2u);
    EXPECT_EQ(text.rfind("\n===== ", 0), 0u);
    EXPECT_NE(
        text.find(" +0000 =====\n⏱️ Recording startup timing [display]\n"), std::string::npos);
    EXPECT_NE(text.find("ms  cancelled.areaStartFailed\n"), std::string::npos);
}

TEST_F(RecordingStartupProfilerTest, AFolderThatCannotBeMadeOnlyWarns)
{
    // A plain file already has the folder's name, so the log's folder can't be created beneath it.
    // The report must still be printed, with the warning beside it and no exception.
    std::ofstream(dir / "state") << "a file where the folder should be";
    testing::internal::CaptureStdout();
    RecordingStartupProfiler("display").report("audioOnlyRecordingStarted");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("⏱️ Recording startup timing [display]"), std::string::npos);
    EXPECT_NE(printed.find("⚠️ Failed to write startup timing log: "), std::string::npos);
}

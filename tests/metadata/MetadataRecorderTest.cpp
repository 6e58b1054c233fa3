/*
 * Drives a MetadataRecorder through recording, spilling to disk, stopping, saving and loading, and
 * judges it by the metadata it returns, the files it leaves in a temporary folder and the exact
 * lines it prints. Fixture feeds it timestamps from a counter, so isRecordingSequence can later
 * tell whether a sample was lost, repeated or moved. CapturedStdout diverts standard output to a
 * temporary file until its lines are read. Tests that need a full disk run their body in a forked
 * child under a file size limit, and the child's exit code tells the parent which check failed.
 */
#include "metadata/MetadataRecorder.h"

#include "metadata/MetadataRecorderError.h"
#include "model/ModelJsonError.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using platform::Point;
namespace fs = std::filesystem;

namespace {

// Collects what the code under test prints on standard output while it lives.
class CapturedStdout {
public:
    // Works on the file descriptor, so output is caught whichever stream object writes to it.
    CapturedStdout()
    {
        // Text still buffered from before the capture must reach the real output first, or it
        // would turn up among the captured lines.
        std::fflush(stdout);
        // The duplicate keeps the real output reachable once descriptor 1 points at the temporary
        // file.
        m_saved = ::dup(STDOUT_FILENO);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), STDOUT_FILENO);
    }
    // Gives standard output back even when a failed ASSERT leaves the test early.
    ~CapturedStdout() { restore(); }

    // Ends the capture, so read it after the last action whose output matters. A second call
    // rewinds and returns the same lines. A line longer than 4095 characters would come back in
    // pieces, because of the buffer size.
    std::vector<std::string> lines()
    {
        restore();
        std::rewind(m_file);
        std::vector<std::string> result;
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, m_file)) {
            std::string line(buffer);
            // fgets keeps the newline, but a final line without one must not lose its last
            // character.
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            result.push_back(line);
        }
        return result;
    }

    // Matches whole lines, not parts of them, and ends the capture just as lines() does.
    bool contains(const std::string& line)
    {
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        // The flush has to come before dup2: what is still buffered belongs to the capture and
        // would otherwise go to the real output.
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        // Marks the capture as ended, so the destructor does nothing after lines() has already
        // restored the output.
        m_saved = -1;
    }

    int m_saved = -1;
    std::FILE* m_file = nullptr;
};

// A recorder on a clock the test sets.
struct Fixture {
    explicit Fixture(fs::path spillFolder)
        : recorder({ 1920, 1080 }, 60, std::move(spillFolder))
    {
    }

    // Begins a new recording but leaves `now` and `sampleIndex` as they are, so a test that
    // restarts and wants timestamps from 1/30 again must reset the index itself.
    void start()
    {
        recorder.startRecording(std::chrono::system_clock::now());
        // The provider captures `this`, so a Fixture must not be copied or moved once started.
        recorder.setTimeProvider([this] { return now; });
    }

    // Records `count` samples, each 1/30 s after the one before and moved enough to be kept.
    void samples(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            // Counting before use makes the first timestamp 1/30, not 0, and the count runs on
            // across calls: samples(9999) followed by samples(1) stamps the last one 10000/30.
            ++sampleIndex;
            now = static_cast<double>(sampleIndex) / 30.0;
            // A step of 0.003 is above the 0.001 at which a sample counts as moved. x wraps round
            // at 1: sample 333 is at 0.999 and sample 334 at about 0.002, which is still a clear
            // move.
            recorder.recordCursorPosition({ std::fmod(sampleIndex * 0.003, 1.0), 0.5 });
        }
    }

    // Matches by name prefix, so saved metadata files in the same folder are not counted. The
    // order of the result is whatever the directory iterator gives.
    std::vector<fs::path> spillFiles(const fs::path& folder) const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("cursor_positions_", 0) == 0)
                files.push_back(entry.path());
        return files;
    }

    MetadataRecorder recorder;
    // An empty value plays a clock that has no time to give yet.
    std::optional<double> now = 0.0;
    std::size_t sampleIndex = 0;
};

// The timestamps a Fixture gives samples 1...n, in order: no loss, no duplicates.
bool isRecordingSequence(const std::vector<CursorPosition>& positions, std::size_t n)
{
    // Also keeps the index below within range.
    if (positions.size() != n)
        return false;
    // Exact comparison works because samples() computes the same quotient. A spill that changed
    // even the last bit of a timestamp would fail here.
    for (std::size_t i = 0; i < n; ++i)
        if (positions[i].timestamp != static_cast<double>(i + 1) / 30.0)
            return false;
    return true;
}

// Runs the body in a forked process, so the limits and signal settings it changes end with the
// child. Returns the body's result, or 100 plus the signal number if it was killed: 111 for signal
// 11. Bodies should therefore return values below 100.
int inChild(const std::function<int()>& body)
{
    // Without this the child would inherit unprinted text and print it a second time at its own
    // first flush.
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Makes writes beyond `bytes` fail, to stand for a full disk. It holds for the whole process, so
// it is called inside inChild.
void limitFileSize(rlim_t bytes)
{
    // The default action of this signal ends the process. When it is ignored, the write fails with
    // "File too large" and the recorder has to handle it.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit { };
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Lowering the soft limit alone leaves the hard limit in place, so a later call can raise it
    // again.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Returns an empty string when the file cannot be opened.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(MetadataRecorder, NearDuplicateSamplesAreDropped)
{
    qv::test::TempDir dir;
    Fixture f(dir.path());
    f.start();
    // A sample is dropped when it is close to the last kept one in both place and time. The third
    // step shows that dropped samples do not count: it is 0.0005 from the second in x, which would
    // be close, but 0.001 from the first.
    struct Step {
        double t, x, y;
        bool kept;
    } steps[] = {
        { 1.00, 0.5, 0.5, true }, // the first sample of a recording
        { 1.01, 0.5005, 0.5005, false }, { 1.01, 0.5010, 0.5, true }, // 0.001 away in x
        { 1.03, 0.5010, 0.5, true }, // 0.02 s later
        { 1.02, 0.5010, 0.5, false }, // earlier, same place
        { 1.02, std::nan(""), 0.5, true },
        { 1.02, std::nan(""), 0.5, true }, // NaN never compares close
    };
    std::size_t expected = 0;
    for (const auto& s : steps) {
        f.now = s.t;
        f.recorder.recordCursorPosition({ s.x, s.y });
        // Adds 1 for a kept step, which comes to 5 of the 7.
        expected += s.kept;
    }
    // Samples appear in the metadata after the stop, so the count has to wait for it.
    f.recorder.stopRecording(2);
    EXPECT_EQ(f.recorder.getCurrentMetadata().cursorPositions.size(), expected);
}

TEST(MetadataRecorder, SpillsEveryTenThousandAndRestoresRecordingOrder)
{
    qv::test::TempDir dir;
    CapturedStdout out;
    Fixture f(dir.path());
    f.start();
    // The spill file exists as soon as recording starts, before the first sample.
    auto files = f.spillFiles(dir.path());
    ASSERT_EQ(files.size(), 1u);
    const fs::path spill = files[0];

    f.samples(9999);
    // One sample short of the threshold, so nothing has been written.
    EXPECT_EQ(fs::file_size(spill), 0u);
    f.samples(1);
    // 10000 samples at 24 bytes each.
    EXPECT_EQ(fs::file_size(spill), 240000u);
    f.samples(15000);
    // 25000 samples make two full blocks on disk, and the other 5000 wait in memory.
    EXPECT_EQ(fs::file_size(spill), 480000u);
    // Neither the spilled nor the waiting samples show in the metadata while recording goes on.
    EXPECT_TRUE(f.recorder.getCurrentMetadata().cursorPositions.empty());

    f.recorder.stopRecording(12.0);
    f.recorder.stopRecording(12.5); // a repeated stop keeps the samples
    auto metadata = f.recorder.getCurrentMetadata();
    // The later stop sets the duration.
    EXPECT_EQ(metadata.duration, 12.5);
    EXPECT_TRUE(metadata.zoomSegments.empty());
    // The stop has to put the 20000 samples from disk ahead of the 5000 from memory.
    EXPECT_TRUE(isRecordingSequence(metadata.cursorPositions, 25000));
    EXPECT_FALSE(fs::exists(spill));

    auto lines = out.lines();
    auto has = [&](const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    };
    EXPECT_TRUE(has("📝 Cursor temp file created: " + spill.filename().string()));
    EXPECT_TRUE(has("💾 Flushed 10000 cursor positions to disk (total: 10000)"));
    EXPECT_TRUE(has("💾 Flushed 10000 cursor positions to disk (total: 20000)"));
    EXPECT_TRUE(has("📂 Loaded 20000 cursor positions from temp file"));
    // Each of the two stops prints its summary, and both must report the full number.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "   Cursor positions: 25000"), 2);
    std::vector<std::string> sampleLines;
    for (const auto& l : lines)
        if (l.rfind("📍", 0) == 0)
            sampleLines.push_back(l);
    // Just the first three samples are logged. Their times are 1/30, 2/30 and 3/30, rounded to two
    // decimals.
    EXPECT_EQ(sampleLines,
        (std::vector<std::string> { "📍 Cursor sample #1: t=0.03s pos=(0.003, 0.500)",
            "📍 Cursor sample #2: t=0.07s pos=(0.006, 0.500)",
            "📍 Cursor sample #3: t=0.10s pos=(0.009, 0.500)" }));
}

TEST(MetadataRecorder, ShortRecordingNeverReadsItsEmptySpillFile)
{
    qv::test::TempDir dir;
    CapturedStdout out;
    Fixture f(dir.path());
    f.start();
    // Far below the 10000 that trigger a spill, so the file is still empty at the stop.
    f.samples(500);
    f.recorder.stopRecording(20);
    EXPECT_TRUE(isRecordingSequence(f.recorder.getCurrentMetadata().cursorPositions, 500));
    // The stop removes the spill file even though nothing was written to it.
    EXPECT_TRUE(f.spillFiles(dir.path()).empty());
    for (const auto& l : out.lines())
        EXPECT_EQ(l.find("Loaded"), std::string::npos) << l;
}

// A recording that fails or records nothing drops its recorder without a stop.
TEST(MetadataRecorder, ARecorderDroppedWithoutItsStopRemovesItsSpillFile)
{
    qv::test::TempDir dir;
    CapturedStdout out;
    {
        Fixture f(dir.path());
        f.start();
        // Goes past the threshold, so at the drop there is a full block on disk and five samples
        // in memory.
        f.samples(MetadataRecorder::kCursorFlushThreshold + 5);
        ASSERT_EQ(f.spillFiles(dir.path()).size(), 1u);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(MetadataRecorder, WithoutASpillFileEverySampleStaysInMemory)
{
    qv::test::TempDir dir;
    CapturedStdout out;
    // The folder is never created, so opening the spill file fails and recording has to go on
    // without it.
    Fixture f(dir / "missing");
    f.start();
    // More than the spill threshold, to show that reaching it without a file loses nothing.
    f.samples(15000);
    f.recorder.stopRecording(500);
    EXPECT_TRUE(isRecordingSequence(f.recorder.getCurrentMetadata().cursorPositions, 15000));
    EXPECT_TRUE(
        out.contains("⚠️ Failed to create cursor temp file: No such file or directory"));
}

// The disk fills during the second spill: it fails part-way, is retried with every sample,
// and succeeds once there is room again. Nothing is lost and nothing appears twice.
TEST(MetadataRecorder, FailedSpillIsRetriedWithoutDuplicates)
{
    qv::test::TempDir dir;
    // A failed expectation inside the child would not reach the parent's test result, so each
    // check returns its own code.
    int code = inChild([&] {
        CapturedStdout out;
        Fixture f(dir.path());
        f.start();
        // The first block ends at 240000 bytes. The second would end at 480000, so it has room for
        // 60000 bytes before the write fails.
        limitFileSize(300000); // the first spill fits, the second does not
        // Sample 20000 triggers the failing spill, and each of the five after it tries again,
        // which makes the six warnings counted below.
        f.samples(20005);
        auto files = f.spillFiles(dir.path());
        // The partly written block must be gone again. If its bytes stayed, the retry would store
        // those samples twice.
        if (files.size() != 1 || fs::file_size(files[0]) != 240000)
            return 10;
        limitFileSize(RLIM_INFINITY);
        // The first of these is sample 20006. It retries with 10006 samples waiting and succeeds,
        // and the other 4994 stay in memory until the stop.
        f.samples(4995);
        f.recorder.stopRecording(900);
        if (!isRecordingSequence(f.recorder.getCurrentMetadata().cursorPositions, 25000))
            return 11;
        auto lines = out.lines();
        auto count
            = [&](const std::string& l) { return std::count(lines.begin(), lines.end(), l); };
        if (count("⚠️ Failed to flush cursor buffer: File too large") != 6)
            return 12;
        if (count("💾 Flushed 10006 cursor positions to disk (total: 20006)") != 1)
            return 13;
        if (count("📂 Loaded 20006 cursor positions from temp file") != 1)
            return 14;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(MetadataRecorder, EventsAndTheirLogLines)
{
    qv::test::TempDir dir;
    CapturedStdout out;
    Fixture f(dir.path());
    f.start();
    // 65 seconds appears as 01:05 in the log lines.
    f.now = 65.0;
    f.recorder.recordZoomEvent({ 0.25, 0.8 }, 2, 1.5);
    f.recorder.recordCursorClick({ 0.3, 0.7 }, ClickType::rightClick);
    f.recorder.recordCursorClick({ 1.0, std::nan("") }, ClickType::doubleClick);
    // Far outside the range of a 64-bit integer, to see what the log line makes of it.
    f.recorder.recordCursorClick({ 1e300, -1e300 }, ClickType::leftClick);
    f.recorder.recordCameraPosition({ 0.8, 0.8, 0.15, 0.15 });

    // Unlike cursor samples, events can be read while recording is still going on.
    auto during = f.recorder.getCurrentMetadata();
    ASSERT_EQ(during.zoomEvents.size(), 1u);
    ASSERT_EQ(during.zoomKeyframes.size(), 1u);
    EXPECT_EQ(during.zoomEvents[0].position, (Point { 0.25, 0.8 }));
    EXPECT_EQ(during.zoomEvents[0].timestamp, 65.0);
    EXPECT_EQ(during.zoomEvents[0].level, 2.0);
    EXPECT_EQ(during.zoomEvents[0].duration, 1.5);
    const auto& key = during.zoomKeyframes[0];
    EXPECT_EQ(key.time, 65.0);
    EXPECT_EQ(key.center.x, 0.25);
    // The keyframe counts y from the opposite edge: 0.8 becomes 1 - 0.8, which in doubles is not
    // exactly 0.2.
    EXPECT_NEAR(key.center.y, 0.2, 1e-12);
    EXPECT_EQ(key.easeIn, 1.5);
    EXPECT_EQ(key.easeOut, 1.5);
    EXPECT_EQ(key.easing, EasingFunction::easeInOut);
    // The zoom call yields both an event and a keyframe, and each needs an id of its own.
    EXPECT_NE(key.id, during.zoomEvents[0].id);
    ASSERT_EQ(during.cursorClicks.size(), 3u);
    EXPECT_EQ(during.cursorClicks[0].clickType, ClickType::rightClick);
    EXPECT_EQ(during.cameraPositions.size(), 1u);
    EXPECT_TRUE(during.cursorPositions.empty());

    auto lines = out.lines();
    // The log cuts coordinates to whole numbers, so 0.8 prints as 0, not 1.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                  "🔍 Recorded zoom event at 01:05 - Level: 2.0x, Position: (0, 0)"),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                  "🖱️ Recorded rightClick at 01:05 - Position: (0, 0)"),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                  "🖱️ Recorded doubleClick at 01:05 - Position: (1, nan)"),
        lines.end());
    // Values too large for 64 bits print as the nearest limit.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                  "🖱️ Recorded leftClick at 01:05 - Position: (9223372036854775807, "
                  "-9223372036854775808)"),
        lines.end());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "📹 Recorded camera position at 01:05"), lines.end());
}

TEST(MetadataRecorder, NothingIsRecordedWithoutATimestamp)
{
    qv::test::TempDir dir;
    CapturedStdout out;
    Fixture f(dir.path());
    // Before the start.
    f.recorder.recordCursorClick({ 0.5, 0.5 }, ClickType::leftClick);
    f.recorder.recordZoomEvent({ 0.5, 0.5 }, 2, 1);
    f.start();
    // The provider has no time yet: a warning for the click, silence for the sample.
    f.now = std::nullopt;
    f.recorder.recordCursorClick({ 0.5, 0.5 }, ClickType::leftClick);
    f.recorder.recordCursorPosition({ 0.5, 0.5 });
    f.now = 1.0;
    f.recorder.recordCursorClick({ 0.5, 0.5 }, ClickType::leftClick);
    f.recorder.recordCursorPosition({ 0.5, 0.5 });
    f.recorder.stopRecording(3);
    f.recorder.recordCursorClick({ 0.5, 0.5 }, ClickType::leftClick);
    f.recorder.recordCameraPosition({ 0, 0, 1, 1 });
    f.recorder.recordCursorPosition({ 0.6, 0.6 });

    auto m = f.recorder.getCurrentMetadata();
    // Just the click and the sample taken at time 1.0 count.
    EXPECT_EQ(m.cursorClicks.size(), 1u);
    EXPECT_EQ(m.cursorPositions.size(), 1u);
    EXPECT_TRUE(m.zoomEvents.empty());
    EXPECT_TRUE(m.cameraPositions.empty());
    auto lines = out.lines();
    auto count = [&](const std::string& l) { return std::count(lines.begin(), lines.end(), l); };
    // One click before the start, one without a time and one after the stop.
    EXPECT_EQ(count("⚠️ Cannot record cursor click - recording not active"), 3);
    EXPECT_EQ(count("⚠️ Cannot record zoom event - recording not active"), 1);
    EXPECT_EQ(count("⚠️ Cannot record camera position - recording not active"), 1);
}

TEST(MetadataRecorder, WallClockWithoutAProvider)
{
    qv::test::TempDir dir;
    MetadataRecorder recorder({ 800, 600 }, 30, dir.path());
    // With the start set five seconds back, a click made now must be stamped about 5. The
    // tolerance of one second allows for a slow machine.
    recorder.startRecording(std::chrono::system_clock::now() - std::chrono::seconds(5));
    recorder.recordCursorClick({ 0.5, 0.5 }, ClickType::leftClick);
    auto clicks = recorder.getCurrentMetadata().cursorClicks;
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_NEAR(clicks[0].timestamp, 5.0, 1.0);
}

TEST(MetadataRecorder, RestartEmptiesEventsButKeepsBackground)
{
    qv::test::TempDir dir;
    Fixture f(dir.path());
    BackgroundSettings background;
    f.recorder.setBackgroundSettings(background);
    f.start();
    // Fills exactly one block, so the first spill file has samples in it when the second recording
    // begins.
    f.samples(10000);
    f.recorder.recordCursorClick({ 0.5, 0.5 }, ClickType::leftClick);
    f.recorder.recordZoomEvent({ 0.5, 0.5 }, 2, 1);
    auto first = f.spillFiles(dir.path());
    ASSERT_EQ(first.size(), 1u);

    // Restarts without a stop in between.
    f.start();
    auto m = f.recorder.getCurrentMetadata();
    EXPECT_TRUE(m.cursorClicks.empty() && m.zoomEvents.empty() && m.zoomKeyframes.empty());
    EXPECT_TRUE(m.backgroundSettings.has_value());
    EXPECT_EQ(f.spillFiles(dir.path()).size(), 2u); // the first stays on disk, unread

    // start() does not reset the index, and the sequence check expects timestamps from 1/30.
    f.sampleIndex = 0;
    f.samples(3);
    f.recorder.stopRecording(1);
    EXPECT_TRUE(isRecordingSequence(f.recorder.getCurrentMetadata().cursorPositions, 3));
    // The stop removes the second recording's file and leaves the first one alone.
    EXPECT_EQ(f.spillFiles(dir.path()), first);
}

TEST(MetadataRecorder, SaveAndLoad)
{
    qv::test::TempDir dir;
    const auto file = dir / "Recording at 2026-12-13 10.00.00.metadata.json";
    Fixture f(dir.path());
    f.start();
    f.samples(40);
    f.recorder.recordCursorClick({ 0.25, 0.75 }, ClickType::leftClick);
    f.recorder.recordZoomEvent({ 0.25, 0.8 }, 2, 1.5);

    try {
        f.recorder.saveMetadata(file);
        FAIL() << "saved while recording";
    } catch (const MetadataRecorderError& e) {
        EXPECT_EQ(e.code(), MetadataRecorderError::Code::recordingStillActive);
        EXPECT_STREQ(e.what(), "Cannot save metadata while recording is still active");
    }
    // The refusal has to come before the file is created.
    EXPECT_FALSE(fs::exists(file));

    f.recorder.stopRecording(12.5);
    {
        CapturedStdout out;
        f.recorder.saveMetadata(file);
        auto lines = out.lines();
        // Guards the two indexed reads that follow.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "💾 Metadata saved to: " + file.filename().string());
        EXPECT_EQ(lines[1], "   File size: " + std::to_string(fs::file_size(file)) + " bytes");
    }
    const std::string text = readFile(file);
    // Members are written in alphabetical order.
    EXPECT_LT(text.find("\"cameraPositions\""), text.find("\"cursorClicks\""));
    EXPECT_LT(text.find("\"zoomKeyframes\""), text.find("\"zoomSegments\""));
    EXPECT_NE(text.find("\n  "), std::string::npos); // pretty-printed

    auto loaded = MetadataRecorder::loadMetadata(file);
    EXPECT_EQ(loaded.duration, 12.5);
    EXPECT_EQ(loaded.cursorPositions.size(), 40u);
    EXPECT_EQ(loaded.cursorClicks.size(), 1u);
    EXPECT_EQ(loaded.zoomEvents.size(), 1u);
    // Index 7 is the eighth sample. The exact match requires the JSON text to hold the full
    // precision of a double.
    EXPECT_EQ(loaded.cursorPositions[7].timestamp, 8.0 / 30.0);
    EXPECT_EQ(loaded.cursorPositions[7].id, f.recorder.getCurrentMetadata().cursorPositions[7].id);

    // A second save replaces the file and leaves nothing else behind.
    f.recorder.setBackgroundSettings(BackgroundSettings());
    f.recorder.saveMetadata(file);
    // The new background settings make the second text differ from the first.
    EXPECT_NE(readFile(file), text);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    try {
        f.recorder.saveMetadata(dir / "missing" / "x.metadata.json");
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path1(), dir / "missing" / "x.metadata.json");
        EXPECT_NE(std::string(error.what()).find("Cannot create metadata file"), std::string::npos);
    }
    // The temporary stream closes at the end of this statement, so the cut-off text is on disk
    // before it is loaded.
    std::ofstream(dir / "broken.json") << "{\"duration\": 1";
    EXPECT_THAT(qv::test::thrownText<ModelJsonError>(
                    [&] { (void)MetadataRecorder::loadMetadata(dir / "broken.json"); }),
        testing::StartsWith((dir / "broken.json").string() + ": not valid JSON: "));
}

// A save that runs out of room leaves the earlier file whole and no partial file behind.
TEST(MetadataRecorder, FailedSaveKeepsTheEarlierFile)
{
    qv::test::TempDir dir;
    const auto file = dir / "r.metadata.json";
    int code = inChild([&] {
        Fixture f(dir.path());
        f.start();
        f.samples(10);
        f.recorder.stopRecording(1);
        f.recorder.saveMetadata(file);
        const std::string good = readFile(file);

        f.start();
        // Makes the second file much larger than the first, yet stays below the spill threshold.
        f.samples(5000);
        f.recorder.stopRecording(200);
        // Leaves room to begin the new file but not to finish it, so the save fails part-way.
        limitFileSize(good.size() + 1000);
        try {
            f.recorder.saveMetadata(file);
            return 10;
        } catch (const fs::filesystem_error& e) {
            if (e.code() != std::errc::file_too_large)
                return 11;
        }
        if (readFile(file) != good)
            return 12;
        // The earlier file must be the sole entry, with no spill file or half-written save beside
        // it.
        if (std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()) != 1)
            return 13;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

// The live pipeline through the coordinator on Xvfb and PulseAudio, checked in the decoded
// files: a display recording with system audio whose pause is cut out and whose audio and
// video end together; short window recordings that keep the system's sound from their start;
// a window recording with click-to-zoom whose XTest clicks become zoom
// events while the pump writes at its fixed rate; a broken stream that is restarted without a
// hole; and a destroyed window that ends the recording, on black as on the wallpaper, but keeps
// what it recorded. The test
// window lies at x 900..1140, y 820..1000, away from the other tests' windows.

#include "recording/RecordingCoordinator.h"

#include "MovieProbe.h"
#include "RecordingTestSupport.h"
#include "RecordingTestWindows.h"
#include "X11TestWindows.h"
#include "platform/desktop/SettingsStore.h"
#include "recording/RecordingTimeline.h"
#include "recording/ZoomRenderer.h"
#include "services/ErrorReporter.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

using namespace qv;
using namespace qv::test;
using Kind = RecordingState::Kind;

namespace {

constexpr int kX = 900, kY = 820, kW = 240, kH = 180;

// Seconds of decoded audio: the samples the first audio track gives at 48 kHz.
double audioSeconds(const std::filesystem::path& movie)
{
    const auto out = runProgram({ "ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0:a:0",
        "-ac", "1", "-ar", "48000", "-f", "f32le", "-" });
    return double(out.output.size() / sizeof(float)) / 48000.0;
}

class LivePipeline : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveX11())
            GTEST_SKIP() << "no X server (DISPLAY unset)";
        platform::SettingsStore::resetShared(dir / "settings");
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        ErrorReporter::setAlertPresenter(alerts);
        windows = std::make_unique<X11TestWindows>();
        // No _NET_WM_PID: presses on this process's own windows are not clicks.
        X11TestWindows::Options options;
        options.pid = 0;
        window = windows->create(kX, kY, kW, kH, 0x3070D0, options);
        coordinator = std::make_unique<RecordingCoordinator>(fakes.windows());
        QObject::connect(coordinator.get(), &RecordingCoordinator::recordingStateChanged,
            [this](const RecordingState& state) { states.push_back(state); });
    }
    void TearDown() override
    {
        if (coordinator && coordinator->canStop())
            errorOf(coordinator->stopRecording());
        if (coordinator)
            waitUntil([&] { return coordinator->recordingState().kind() == Kind::idle; });
        coordinator.reset();
        ErrorReporter::setAlertPresenter(nullptr);
        platform::SettingsStore::resetShared();
    }

    RecordingConfiguration configuration(RecordingMode mode)
    {
        RecordingConfiguration c(std::move(mode), dir / "Recordings");
        c.frameRate = 30;
        c.encoder = VideoEncoder::h264;
        c.recordSystemAudio = false;
        c.preventSleep = false;
        return c;
    }
    RecordingConfiguration windowConfiguration(bool clickToZoom)
    {
        const auto content = awaitValue(coordinator->loadShareableContent(true));
        const auto found = std::find_if(content.windows.begin(), content.windows.end(),
            [&](const platform::ShareableWindow& w) { return w.windowID == window; });
        if (found == content.windows.end())
            throw std::runtime_error("the test window is not listed");
        auto c = configuration(RecordingMode::window(*found));
        // The window alone, so a window that is gone cannot be captured again.
        c.backgroundColor = BackgroundType::black;
        if (clickToZoom) {
            StudioRecordingConfiguration studio;
            studio.enableClickToZoom = true;
            c.studioConfig = studio;
        }
        return c;
    }
    void start(const RecordingConfiguration& c)
    {
        runTask(coordinator->prepareRecording(c.mode, c));
        ASSERT_EQ(coordinator->recordingState().kind(), RecordingState::Kind::ready);
        runTask(coordinator->startRecording());
        ASSERT_TRUE(coordinator->recordingState().isRecording());
    }
    // The recording's clock moved on by `seconds` (the duration timer runs on the main loop).
    bool recordFor(double seconds)
    {
        const double from = coordinator->timeline()->timestamp().value_or(0);
        return waitUntil(
            [&] { return coordinator->timeline()->timestamp().value_or(0) >= from + seconds; },
            std::chrono::seconds(30));
    }
    std::filesystem::path stop()
    {
        states.clear();
        runTask(coordinator->stopRecording());
        for (const auto& s : states)
            if (const auto* done = s.as<RecordingState::Completed>())
                return done->fileURL;
        return {};
    }
    void clickAt(int x, int y)
    {
        auto* c = windows->connection();
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, windows->root(),
            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        windows->sync();
    }

    TempDir dir;
    FakeWindows fakes;
    std::shared_ptr<FakeAlerts> alerts = std::make_shared<FakeAlerts>();
    std::unique_ptr<X11TestWindows> windows;
    uint32_t window = 0;
    std::unique_ptr<RecordingCoordinator> coordinator;
    std::vector<RecordingState> states;
};

} // namespace

TEST_F(LivePipeline, ADisplayRecordingCutsItsPauseAndEndsAudioAndVideoTogether)
{
    if (!havePulseAudio())
        GTEST_SKIP() << "no PulseAudio";
    const auto display = awaitValue(coordinator->resolvePrimaryDisplay());
    auto c = configuration(RecordingMode::screen(display));
    c.recordSystemAudio = true;
    start(c);
    ASSERT_TRUE(recordFor(1.0));
    coordinator->pauseRecording();
    const double pausedAt = *coordinator->timeline()->timestamp();
    // The pause lasts as long as 40 delivered frames take, at least.
    const auto captured = coordinator->frameStatistics().captured;
    ASSERT_TRUE(
        waitUntil([&] { return coordinator->frameStatistics().captured >= captured + 40; }));
    coordinator->resumeRecording();
    const double pause = coordinator->timeOffset();
    ASSERT_GT(pause, 1.0);
    EXPECT_GE(*coordinator->timeline()->timestamp(), pausedAt) << "the clock never runs back";
    ASSERT_TRUE(recordFor(1.0));
    const double recorded = *coordinator->timeline()->recordingTimestamp();
    const auto movie = stop();
    ASSERT_FALSE(movie.empty());

    // The movie lasts no longer than the recording's clock ran, the pause left out (its
    // first frame may come late on a loaded machine, and a ThreadSanitizer build there kept
    // as few as ten frames of the two seconds: their span is what counts).
    const auto times = videoTimes(movie);
    ASSERT_GE(times.size(), 2u);
    const double video = times.back() - times.front() + 1.0 / 30;
    EXPECT_LT(video, recorded + 0.15) << "the pause of " << pause << " s is cut out";
    // The stop lets the audio that the sound server still holds catch up with the last frame
    // captured, and cuts it there: the sound ends with the picture. Ends are compared, not
    // lengths: a first frame that came late shortens the picture's span, not where it ends.
    const auto sound = streamOf(probeMovie(movie), "audio");
    ASSERT_FALSE(sound.is_null());
    const double audioEnd = numberOf(sound["start_time"]) + audioSeconds(movie);
    const double videoEnd = times.back() + 1.0 / 30;
    EXPECT_NEAR(audioEnd, videoEnd, 1.0 / 30) << "the sound ends with the picture";
    EXPECT_TRUE(
        std::filesystem::exists(movie.parent_path() / (movie.stem().string() + ".metadata.json")));
}

TEST_F(LivePipeline, AWindowRecordingKeepsTheSystemsSoundFromItsStart)
{
    if (!havePulseAudio())
        GTEST_SKIP() << "no PulseAudio";
    // A tone plays through every recording. The null sink, with nothing else to play, sleeps
    // through blocks of 2 s: a monitor that connects as the recording starts heard nothing of
    // a short one.
    const auto tone = dir / "tone.wav";
    ASSERT_EQ(runProgram(
                  { "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=1000:duration=30",
                      "-ar", "48000", "-ac", "2", tone.string() })
                  .exitCode,
        0);
    for (bool clickToZoom : { false, true, false }) {
        SCOPED_TRACE(clickToZoom ? "with click zoom" : "without click zoom");
        auto c = windowConfiguration(clickToZoom);
        c.recordSystemAudio = true;
        // Played from before the preparation until the recording has stopped: the recording
        // starts once the player is one of the sink's inputs (a loaded machine starts it late).
        const auto player = runProgram({ "sh", "-c",
            "paplay --device=qvnull '" + tone.string() + "' >/dev/null 2>&1 & echo $!" });
        const std::string pid = player.output.substr(0, player.output.find('\n'));
        const bool playing = waitUntil([&] {
            return runProgram({ "pactl", "list", "sink-inputs" })
                       .output.find("application.process.id = \"" + pid + "\"")
                != std::string::npos;
        });
        if (!playing) {
            runProgram({ "kill", pid });
            FAIL() << "the tone never reached the sink";
        }
        start(c);
        const bool recorded = recordFor(1.0);
        const auto movie = stop();
        runProgram({ "kill", pid });
        ASSERT_TRUE(recorded);
        ASSERT_FALSE(movie.empty());
        const auto out = runProgram({ "ffmpeg", "-v", "error", "-i", movie.string(), "-map",
            "0:a:0", "-ac", "1", "-ar", "48000", "-f", "f32le", "-" });
        const auto* samples = reinterpret_cast<const float*>(out.output.data());
        const size_t count = out.output.size() / sizeof(float);
        size_t loud = 0;
        for (size_t i = 0; i < count; ++i)
            loud += std::abs(samples[i]) > 0.02f;
        EXPECT_GT(count, size_t { 48000 * 8 / 10 }) << "the sound lasts the recording";
        // When the sink hands the tone on is its own affair; that it reaches the movie is ours.
        EXPECT_GT(loud, count / 5) << "the tone is in the recording";
        ASSERT_TRUE(waitUntil([&] { return coordinator->recordingState().kind() == Kind::idle; }));
    }
}

TEST_F(LivePipeline, ClicksInAZoomedWindowRecordingBecomeZoomEventsWhileThePumpKeepsItsRate)
{
    auto c = windowConfiguration(true);
    testing::internal::CaptureStdout();
    start(c);
    ASSERT_TRUE(recordFor(0.5));
    // The start tells its zoom settings as decimals, and where the pointer was; the timer
    // tells its first samples.
    const std::string told = testing::internal::GetCapturedStdout();
    for (const char* line :
        { "   Zoom level: 2.0x\n", "   Zoom duration: 0.5s\n", "   Click threshold: 0.5s\n",
            "📍 Initial cursor position recorded: (", "✅ Cursor timer sample #1: pos=(" })
        EXPECT_NE(told.find(line), std::string::npos) << line << told;
    ASSERT_TRUE(coordinator->shouldUseWindowPump());
    ASSERT_TRUE(coordinator->zoomRenderer());
    // A click on a still pointer is zoomed; the window stays still meanwhile.
    clickAt(kX + 60, kY + 50);
    ASSERT_TRUE(waitUntil(
        [&] { return !coordinator->metadataRecorder()->getCurrentMetadata().zoomEvents.empty(); }));
    ASSERT_TRUE(recordFor(1.0));
    const auto pumped = coordinator->windowPumpStatistics();
    EXPECT_GT(pumped.rendered, 1) << "the zoom animates frames of a still window";
    const std::weak_ptr<ZoomRenderer> renderer = coordinator->zoomRenderer();
    const auto movie = stop();
    ASSERT_FALSE(movie.empty());
    // The renderer and its pool of screen-sized pictures end with the recording, not with the
    // next one's preparation.
    ASSERT_TRUE(waitUntil([&] { return coordinator->recordingState().kind() == Kind::idle; }));
    EXPECT_TRUE(waitUntil([&] { return renderer.expired(); }));

    const auto metadata = MetadataRecorder::loadMetadata(
        movie.parent_path() / (movie.stem().string() + ".metadata.json"));
    ASSERT_FALSE(metadata.cursorClicks.empty());
    ASSERT_FALSE(metadata.zoomEvents.empty());
    const auto& zoom = metadata.zoomEvents.front();
    EXPECT_NEAR(zoom.position.x, 60.0 / kW, 0.05);
    EXPECT_NEAR(zoom.position.y, 1 - 50.0 / kH, 0.05) << "bottom-left origin";

    // Frames lie on the pump's fixed grid, nearly all one period apart, though the window is
    // still: only a frame the loaded writer refused leaves a gap. The first one stands from the
    // movie's start, off the grid. The coordinator counts what the pump's writer took.
    const auto times = videoTimes(movie);
    const auto written = coordinator->windowPumpStatistics().written;
    ASSERT_EQ(static_cast<int64_t>(times.size()), written);
    EXPECT_EQ(coordinator->frameStatistics().written, written);
    ASSERT_GT(times.size(), 30u);
    EXPECT_EQ(times.front(), 0);
    size_t onePeriod = 0;
    for (size_t i = 2; i < times.size(); ++i) {
        const double periods = (times[i] - times[i - 1]) * 30;
        EXPECT_NEAR(periods, std::round(periods), 0.06) << i;
        EXPECT_GE(std::round(periods), 1) << i;
        onePeriod += std::round(periods) == 1;
    }
    EXPECT_GE(onePeriod, (times.size() - 2) * 9 / 10);
}

TEST_F(LivePipeline, ABrokenStreamIsRestartedAndTheRecordingGoesOnWithoutAHole)
{
    auto c = windowConfiguration(false);
    runTask(coordinator->prepareRecording(c.mode, c));
    ASSERT_EQ(coordinator->recordingState().kind(), RecordingState::Kind::ready);
    const auto startedFrom = std::chrono::steady_clock::now();
    runTask(coordinator->startRecording());
    ASSERT_TRUE(coordinator->recordingState().isRecording());
    ASSERT_TRUE(recordFor(0.7));
    testing::internal::CaptureStdout();
    coordinator->screenEngine()->errorHandler()(platform::CaptureStreamError(
        platform::CaptureStreamError::Code::grabFailed, "The server refused the picture"));
    ASSERT_TRUE(waitUntil([&] { return coordinator->isStreamRecoveryInProgress(); }));
    ASSERT_TRUE(waitUntil(
        [&] {
            return !coordinator->isStreamRecoveryInProgress()
                && !coordinator->isAwaitingStreamRestartFirstFrame();
        },
        std::chrono::seconds(20)));
    const auto written = coordinator->frameStatistics().written;
    ASSERT_TRUE(waitUntil([&] { return coordinator->frameStatistics().written >= written + 10; }));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("♻️ Attempting stream recovery (1/3) after 0.5s"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("✅ Stream recovery started (attempt 1)"), std::string::npos);
    EXPECT_NE(printed.find("⏱️ Stream downtime: "), std::string::npos);
    EXPECT_TRUE(coordinator->recordingState().isRecording());
    EXPECT_GT(coordinator->timeOffset(), 0.4) << "the downtime left the recording's clock";
    const auto movie = stop();
    const double ran
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedFrom).count();
    ASSERT_FALSE(movie.empty());

    const auto times = videoTimes(movie);
    ASSERT_GT(times.size(), 20u);
    double widest = 0;
    for (size_t i = 1; i < times.size(); ++i)
        widest = std::max(widest, times[i] - times[i - 1]);
    EXPECT_LT(widest, 0.4) << "the restart's gap of at least 0.5 s is closed";
    // Every picture was taken between the start and the stop's return, and the break between
    // the old stream's last and the new one's first lasted the half second the restart waits,
    // at least. Not the recording's clock: it took the break out as the coordinator saw it,
    // and the stop's end and the new stream's first frame come late on a loaded machine (the
    // movie 0.18 s longer than that clock after a stop of 0.36 s).
    const double video = times.back() - times.front() + 1.0 / 30;
    EXPECT_LT(video, ran - 0.5 + 1.0 / 30) << "the downtime is not in the movie";
    EXPECT_TRUE(alerts->alerts.empty());
}

TEST_F(LivePipeline, ADestroyedWindowEndsTheRecordingButKeepsWhatItRecorded)
{
    for (auto background : { BackgroundType::black, BackgroundType::wallpaper }) {
        SCOPED_TRACE(background == BackgroundType::black ? "on black" : "on the wallpaper");
        auto c = windowConfiguration(false);
        c.backgroundColor = background;
        start(c);
        const auto movieURL = coordinator->mediaWriter()->outputURL();
        ASSERT_TRUE(movieURL);
        ASSERT_TRUE(recordFor(0.7));
        ASSERT_TRUE(waitUntil(
            [&] { return coordinator->frameStatistics().written > 10; }, std::chrono::seconds(30)));
        states.clear();
        alerts->alerts.clear();
        windows->destroy(window);
        ASSERT_TRUE(waitUntil([&] { return coordinator->recordingState().kind() == Kind::idle; },
            std::chrono::seconds(30)));
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.front(), RecordingState::failed(RecordingError::streamInterrupted()));
        ASSERT_EQ(alerts->alerts.size(), 2u);
        EXPECT_EQ(alerts->alerts[0].title, "Recording Interrupted");
        EXPECT_EQ(alerts->alerts[0].message,
            "The screen capture was interrupted unexpectedly and could not be restarted.");
        EXPECT_NE(alerts->alerts[1].message.find(movieURL->string()), std::string::npos);

        // The movie was finished with what it held, its metadata beside it.
        const auto times = videoTimes(*movieURL);
        EXPECT_GT(times.size(), 10u);
        EXPECT_TRUE(std::filesystem::exists(
            movieURL->parent_path() / (movieURL->stem().string() + ".metadata.json")));
        // The next round records a window of its own.
        window = windows->create(kX, kY, kW, kH, 0x3070D0, { .pid = 0 });
    }
}

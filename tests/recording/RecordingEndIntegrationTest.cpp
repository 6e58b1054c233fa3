// Where a recording ends: the sound ends with the picture, within one frame, however long the
// recording ran, although the microphone's server holds its latest sound back (a sine source
// hands over two seconds at a time). Recorded through the coordinator on Xvfb and PulseAudio,
// an area of the display at 30 fps with the microphone, and checked in the decoded movie.

#include "recording/RecordingCoordinator.h"

#include "PulseTestSource.h"
#include "RecordingTestSupport.h"
#include "RecordingTestWindows.h"
#include "platform/desktop/SettingsStore.h"
#include "recording/RecordingTimeline.h"
#include "services/ErrorReporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace qv;
using namespace qv::test;
using Kind = RecordingState::Kind;

namespace {

constexpr int kFps = 30;

// Where the picture ends: the last frame's time plus a frame (the movie gives its frames no
// duration of their own).
double pictureEnd(const std::filesystem::path& movie)
{
    const auto out = runProgram({ "ffprobe", "-v", "error", "-select_streams", "v:0",
        "-show_entries", "packet=pts_time", "-of", "csv=p=0", movie.string() });
    double last = 0;
    std::istringstream lines(out.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            last = std::max(last, std::stod(line));
    return last + 1.0 / kFps;
}

// Where the sound ends: the samples of the first audio track at 48 kHz (it starts at 0).
double soundEnd(const std::filesystem::path& movie)
{
    const auto out = runProgram({ "ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0:a:0",
        "-ac", "1", "-ar", "48000", "-f", "f32le", "-" });
    return double(out.output.size() / sizeof(float)) / 48000.0;
}

class RecordingEnd : public testing::TestWithParam<double> {
protected:
    void SetUp() override
    {
        if (!haveX11())
            GTEST_SKIP() << "no X server (DISPLAY unset)";
        if (!havePulseAudio())
            GTEST_SKIP() << "no PulseAudio";
        platform::SettingsStore::resetShared(dir / "settings");
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        ErrorReporter::setAlertPresenter(alerts);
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

    TempDir dir;
    FakeWindows fakes;
    std::shared_ptr<FakeAlerts> alerts = std::make_shared<FakeAlerts>();
    std::unique_ptr<RecordingCoordinator> coordinator;
    std::vector<RecordingState> states;
};

} // namespace

TEST_P(RecordingEnd, TheMicrophonesSoundEndsWithThePicture)
{
    const double seconds = GetParam();
    PulseTestSource microphone("end" + std::to_string(int(seconds * 10)), 520);
    ASSERT_TRUE(microphone.isLoaded());
    const auto display = awaitValue(coordinator->resolvePrimaryDisplay());
    RecordingConfiguration c(
        RecordingMode::screenArea(display, platform::Rect(40, 40, 320, 240)), dir / "Recordings");
    c.frameRate = kFps;
    c.encoder = VideoEncoder::h264;
    c.recordSystemAudio = false;
    c.recordMicrophone = true;
    c.microphoneDevice = microphone.name();
    c.preventSleep = false;
    runTask(coordinator->prepareRecording(c.mode, c));
    ASSERT_EQ(coordinator->recordingState(), RecordingState::ready());
    runTask(coordinator->startRecording());
    ASSERT_TRUE(coordinator->recordingState().isRecording());
    ASSERT_TRUE(waitUntil(
        [&] { return coordinator->timeline()->recordingTimestamp().value_or(0) >= seconds; },
        std::chrono::seconds(int(seconds * 3) + 30)));
    states.clear();
    runTask(coordinator->stopRecording());
    std::filesystem::path movie;
    for (const auto& s : states)
        if (const auto* done = s.as<RecordingState::Completed>())
            movie = done->fileURL;
    ASSERT_FALSE(movie.empty());

    const double picture = pictureEnd(movie);
    const double sound = soundEnd(movie);
    EXPECT_GT(picture, 1.0 / kFps) << "a loaded machine may start the picture late, not lose it";
    EXPECT_NEAR(sound, picture, 1.0 / kFps) << "picture " << picture << " s, sound " << sound;
}

// Two minutes and longer: record_bench --seconds 120 --mic SOURCE prints both durations.
INSTANTIATE_TEST_SUITE_P(HalfASecondAndTenSeconds, RecordingEnd, testing::Values(0.5, 10.0),
    [](const testing::TestParamInfo<double>& info) {
        return std::to_string(int(info.param * 1000)) + "ms";
    });

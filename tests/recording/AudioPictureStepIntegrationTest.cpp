// Audio and picture in step: during a recording a window changes colour at the moment a tone
// starts playing into a null sink, and in the decoded movie the tone's onset and the first
// frame of the new colour lie within one frame of each other (at 30 fps), in a single run. The
// tone is recorded as system audio (the default sink qvnull's monitor) and as a microphone (a
// source fed from a private null sink's monitor: PulseAudio offers monitors as no microphone),
// in a display recording, after a pause, after a broken stream was restarted, and in a window
// recording with click-to-zoom (whose frames the window pump writes). Both events are stamped
// on the host clock here, the tone by when the sink mixed its first sample (read back from the
// sink's monitor: the latency its stream foretells was up to 33 ms off on a loaded machine), the
// colour by the X server's own clock when it painted (a loaded machine can hand this test the
// server's answer long after), so what is checked is the recorder's timing, not this test's.
// The movie places the change between the last frame of the old colour and the first of the
// new one; the tone must put it there, give or take a frame. (A loaded machine's writer may
// refuse frames, its queue full: the change then lies anywhere those frames would have been.)
// The test window lies at x 1200..1440, y 820..1000, away from the other tests' windows.

#include "recording/RecordingCoordinator.h"

#include "MovieProbe.h"
#include "RecordingTestSupport.h"
#include "RecordingTestWindows.h"
#include "SinkMonitor.h"
#include "X11TestWindows.h"
#include "platform/core/HostClock.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/x11/ServerClock.h"
#include "platform/x11/X11Connection.h"
#include "recording/RecordingTimeline.h"
#include "services/ErrorReporter.h"

#include <QCoreApplication>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

using namespace qv;
using namespace qv::test;
using Kind = RecordingState::Kind;

namespace {

constexpr int kX = 1200, kY = 820, kW = 240, kH = 180;
constexpr uint32_t kBefore = 0x3070D0, kAfter = 0xF0E020;
constexpr int kRate = 48000;
constexpr int kFps = 30;
constexpr double kAllowed = 1.0 / kFps;

double hostSeconds()
{
    return double(platform::HostClock::nowNanoseconds()) / 1e9;
}

// A playback stream into one sink, kept fed so that its latency is steady when the tone starts.
// It holds half a second: a loaded machine may keep this thread from writing for a while, and a
// stream that ran dry would wait to be filled again and play the tone later than its latency
// foretold (runs under load had the tone 0.17 to 0.29 s late so).
class TonePlayer {
public:
    explicit TonePlayer(const std::string& sink)
    {
        pa_sample_spec sampleFormat { PA_SAMPLE_FLOAT32LE, kRate, 1 };
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(500000, &sampleFormat));
        attr.prebuf = static_cast<uint32_t>(pa_usec_to_bytes(5000, &sampleFormat));
        int error = 0;
        m_stream = pa_simple_new(nullptr, "qvtest step", PA_STREAM_PLAYBACK, sink.c_str(), "tone",
            &sampleFormat, nullptr, &attr, &error);
        if (!m_stream)
            throw std::runtime_error(std::string("no playback stream: ") + pa_strerror(error));
    }
    ~TonePlayer() { pa_simple_free(m_stream); }

    // Writes `seconds` of silence or of a 1 kHz tone of amplitude 0.5; blocks as it plays. Once
    // the host clock has reached `at`, `then` runs (once).
    void play(double seconds, bool tone, double at = 0, const std::function<void()>& then = {})
    {
        std::vector<float> block(kRate / 200); // 5 ms
        for (int written = 0; written < int(seconds * kRate); written += int(block.size())) {
            for (size_t i = 0; i < block.size(); ++i, ++m_phase)
                block[i] = tone ? 0.5f * float(std::sin(2 * M_PI * 1000.0 * m_phase / kRate)) : 0;
            if (pa_simple_write(m_stream, block.data(), block.size() * sizeof(float), nullptr) < 0)
                throw std::runtime_error("playback failed");
            QCoreApplication::processEvents(); // the recorder's main-thread work goes on
            if (then && hostSeconds() >= at && !m_thenDone) {
                m_thenDone = true;
                then();
            }
        }
    }
    // About when a sample written now reaches the sink, on the host clock: the stream's
    // interpolated latency, tens of milliseconds off at times on a loaded machine.
    double playsAt()
    {
        int error = 0;
        const pa_usec_t latency = pa_simple_get_latency(m_stream, &error);
        return hostSeconds() + double(latency) / 1e6;
    }

private:
    pa_simple* m_stream = nullptr;
    int64_t m_phase = 0;
    bool m_thenDone = false;
};

// A null sink of this test's own and a plain source fed from its monitor, unloaded at the end.
class PrivateSinkMicrophone {
public:
    PrivateSinkMicrophone()
        : m_sink("qvtest_stepsink_" + std::to_string(::getpid()))
        , m_source("qvtest_stepmic_" + std::to_string(::getpid()))
    {
        m_modules.push_back(load({ "module-null-sink", "sink_name=" + m_sink }));
        m_modules.push_back(load(
            { "module-remap-source", "source_name=" + m_source, "master=" + m_sink + ".monitor" }));
    }
    ~PrivateSinkMicrophone()
    {
        for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it)
            if (!it->empty())
                runProgram({ "pactl", "unload-module", *it });
    }
    bool isLoaded() const
    {
        return std::none_of(
            m_modules.begin(), m_modules.end(), [](const auto& m) { return m.empty(); });
    }
    const std::string& sink() const { return m_sink; }
    const std::string& source() const { return m_source; }

private:
    static std::string load(std::vector<std::string> args)
    {
        args.insert(args.begin(), { "pactl", "load-module" });
        const auto r = runProgram(args);
        return r.exitCode == 0 ? r.output.substr(0, r.output.find_first_of("\r\n")) : "";
    }
    std::string m_sink, m_source;
    std::vector<std::string> m_modules;
};

// The amplitude of the 1 kHz tone over the five whole periods (5 ms) from `at`.
double toneAmplitude(const std::vector<float>& samples, size_t at)
{
    const size_t window = kRate / 200;
    double re = 0, im = 0;
    for (size_t i = 0; i < window; ++i) {
        const double phase = 2 * M_PI * 1000.0 * double(i) / kRate;
        re += samples[at + i] * std::cos(phase);
        im -= samples[at + i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double(window);
}

// Where the 1 kHz tone begins from `from` on. A parallel test may play other sound into the
// same sink at any time, so the first loud sample is not enough: the tone is found by its own
// frequency, 5 ms at a time, then its first loud sample in that stretch.
std::optional<size_t> toneOnset(const std::vector<float>& samples, size_t from)
{
    const size_t window = kRate / 200, step = kRate / 1000;
    for (size_t at = from; at + window <= samples.size(); at += step) {
        if (toneAmplitude(samples, at) < 0.2)
            continue;
        size_t onset = at;
        while (onset < at + window && std::fabs(samples[onset]) < 0.2f)
            ++onset;
        return onset;
    }
    return std::nullopt;
}

double audioStart(const std::filesystem::path& movie)
{
    const auto out = runProgram({ "ffprobe", "-v", "error", "-select_streams", "a:0",
        "-show_entries", "stream=start_time", "-of", "csv=p=0", movie.string() });
    return std::stod(out.output);
}

std::vector<float> audioSamples(const std::filesystem::path& movie)
{
    const auto out = runProgram({ "ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0:a:0",
        "-ac", "1", "-ar", std::to_string(kRate), "-f", "f32le", "-" });
    std::vector<float> samples(out.output.size() / sizeof(float));
    std::memcpy(samples.data(), out.output.data(), samples.size() * sizeof(float));
    return samples;
}

// When the window's centre took the new colour in the movie (a movie of the window alone has
// it in its own centre): after the last frame showing the old colour, by the first showing the
// new one. Those lie a frame apart, or further when the loaded writer refused frames between.
struct ColourChange {
    double earliest = 0, latest = 0;
};
std::optional<ColourChange> colourChangeTime(
    const std::filesystem::path& movie, int screenW, int screenH, bool windowAlone)
{
    const auto times = videoTimes(movie);
    const std::string filter = windowAlone ? std::string("format=rgb24,crop=1:1:iw/2:ih/2")
                                           : "scale=" + std::to_string(screenW) + ":"
            + std::to_string(screenH) + ":flags=neighbor,crop=1:1:" + std::to_string(kX + kW / 2)
            + ":" + std::to_string(kY + kH / 2);
    const auto out = runProgram({ "ffmpeg", "-v", "error", "-i", movie.string(), "-map", "0:v:0",
        "-vf", filter, "-fps_mode", "passthrough", "-enc_time_base", "-1", "-pix_fmt", "rgb24",
        "-f", "rawvideo", "-" });
    // Every frame, in order: a frame per packet time (at the frame rate's time base, frames
    // stamped less than a frame apart would be dropped).
    const auto& px = out.output;
    if (px.size() != times.size() * 3)
        throw std::runtime_error("decoded " + std::to_string(px.size() / 3) + " frames of "
            + std::to_string(times.size()));
    for (size_t i = 0; i * 3 + 2 < px.size() && i < times.size(); ++i) {
        const auto r = uint8_t(px[i * 3]), b = uint8_t(px[i * 3 + 2]);
        if (r > 180 && b < 110)
            return ColourChange { i == 0 ? times[i] : times[i - 1], times[i] };
    }
    return std::nullopt;
}

class AudioPictureStep : public testing::Test {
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
        windows = std::make_unique<X11TestWindows>();
        X11TestWindows::Options options;
        options.pid = 0;
        window = windows->create(kX, kY, kW, kH, kBefore, options);
        painter = std::make_unique<platform::X11Connection>();
        serverClock = std::make_unique<platform::ServerClock>(*painter);
        auto* c = windows->connection();
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, windows->root()), nullptr);
        screenW = geometry->width;
        screenH = geometry->height;
        std::free(geometry);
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
        serverClock.reset();
        painter.reset();
        ErrorReporter::setAlertPresenter(nullptr);
        platform::SettingsStore::resetShared();
    }

    // Paints the window and returns when the server did, on the host clock: the server's own
    // time of the paint where it tells it, else when its answer came (no earlier than that).
    double setColour(uint32_t rgb)
    {
        auto* c = painter->raw();
        xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(c, 0, window, 0, 0, 0, 0);
        serverClock->ask();
        if (const auto at = serverClock->answer())
            return double(*at) / 1e9;
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return hostSeconds();
    }

    // Records while the window changes colour as the tone starts, and returns the tone's onset
    // less the colour change in the movie, less the same gap on the host clock. `interlude`
    // runs once the recording has its first frames (a pause, a broken stream), the silence
    // playing on.
    double measureOffset(RecordingConfiguration c, const std::string& sink,
        const std::function<void(TonePlayer&)>& interlude = {})
    {
        waitUntil([&] { return coordinator->recordingState().kind() == Kind::idle; });
        setColour(kBefore); // an earlier run left the new colour
        TonePlayer player(sink);
        // Read from before the recording: a sink that takes a new stream changes its pace for a
        // moment, which the recording must not hear.
        test::SinkMonitor sinkPlayed(sink);
        player.play(0.2, false);
        runTask(coordinator->prepareRecording(c.mode, c));
        EXPECT_EQ(coordinator->recordingState(), RecordingState::ready());
        runTask(coordinator->startRecording());
        EXPECT_TRUE(coordinator->recordingState().isRecording());
        const auto timeline = coordinator->timeline();
        // Silence keeps the stream's latency steady until the recording has run a second and
        // the movie has its first frames (a slow machine starts the video late).
        while (
            timeline->timestamp().value_or(0) < 1.0 || coordinator->frameStatistics().written < 10)
            player.play(0.05, false);
        if (interlude) {
            interlude(player);
            const double from = timeline->timestamp().value_or(0);
            const auto written = coordinator->frameStatistics().written;
            while (timeline->timestamp().value_or(0) < from + 0.7
                || coordinator->frameStatistics().written < written + 10)
                player.play(0.05, false);
        }

        // The tone's first sample goes in right after the latency is read, and the colour
        // changes about when it plays; the sink's monitor tells when it did.
        const double foretold = player.playsAt();
        double colourAt = 0;
        double answeredAt = 0;
        auto change = [&] {
            colourAt = setColour(kAfter);
            answeredAt = hostSeconds();
        };
        player.play(0.4, true, foretold, change);
        player.play(1.0, false, foretold, change);
        if (colourAt == 0)
            throw std::runtime_error("the colour never changed");
        const auto played = sinkPlayed.stop();
        const auto playedOnset = toneOnset(played.left, played.indexAt(foretold - 0.3));
        if (!playedOnset)
            throw std::runtime_error("the sink never played the tone");
        const double toneAt = played.hostAt(*playedOnset);

        states.clear();
        runTask(coordinator->stopRecording());
        std::filesystem::path movie;
        for (const auto& s : states)
            if (const auto* done = s.as<RecordingState::Completed>())
                movie = done->fileURL;
        if (movie.empty())
            throw std::runtime_error("no movie");

        const auto changed = colourChangeTime(
            movie, screenW, screenH, c.mode.kind() == RecordingMode::Kind::window);
        if (!changed)
            throw std::runtime_error("the colour change is not in the movie");
        const auto samples = audioSamples(movie);
        // The onset near the change. The tone lasts 0.4 s, so a tone early by more than the
        // window still shows as early.
        const double start = audioStart(movie);
        const auto from = size_t(std::max(0.0, (changed->earliest - 0.3 - start) * kRate));
        const auto found = toneOnset(samples, from);
        if (!found) {
            // Where the strongest stretch of it is, to tell a late tone from a lost one.
            double strongest = 0, strongestAt = 0;
            for (size_t at = 0; at + kRate / 200 <= samples.size(); at += kRate / 1000)
                if (const double a = toneAmplitude(samples, at); a > strongest) {
                    strongest = a;
                    strongestAt = start + double(at) / kRate;
                }
            std::ostringstream what;
            what << "the tone is not in the movie after " << start + double(from) / kRate
                 << " s (sound " << start << " to " << start + double(samples.size()) / kRate
                 << " s; strongest 1 kHz " << strongest << " at " << strongestAt << " s)";
            throw std::runtime_error(what.str());
        }
        const double toneInMovie = start + double(*found) / kRate;
        // Where the tone puts the colour change, against where the movie shows it.
        const double implied = toneInMovie - (toneAt - colourAt);
        const double offset = implied - std::clamp(implied, changed->earliest, changed->latest);
        std::cout << "tone at " << toneInMovie << " s, colour at " << changed->latest
                  << " s (the old one until " << changed->earliest << " s) in the movie; host gap "
                  << (toneAt - colourAt) * 1000 << " ms (the server's answer "
                  << (answeredAt - colourAt) * 1000 << " ms after the paint, the tone "
                  << (toneAt - foretold) * 1000 << " ms from when its stream foretold); offset "
                  << offset * 1000 << " ms\n";
        return offset;
    }

    // The offset, or a failure with what went wrong.
    double offsetOf(const RecordingConfiguration& c, const std::string& sink,
        const std::function<void(TonePlayer&)>& interlude = {})
    {
        try {
            return measureOffset(c, sink, interlude);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return std::numeric_limits<double>::infinity();
        }
    }

    RecordingConfiguration configuration()
    {
        const auto display = awaitValue(coordinator->resolvePrimaryDisplay());
        RecordingConfiguration c(RecordingMode::screen(display), dir / "Recordings");
        c.frameRate = kFps;
        c.encoder = VideoEncoder::h264;
        c.recordSystemAudio = false;
        c.preventSleep = false;
        return c;
    }
    RecordingConfiguration withMicrophone(RecordingConfiguration c, const std::string& source)
    {
        c.recordMicrophone = true;
        c.microphoneDevice = source;
        return c;
    }
    // The test window alone, the pump writing its frames.
    RecordingConfiguration zoomedWindowConfiguration()
    {
        const auto content = awaitValue(coordinator->loadShareableContent(true));
        const auto found = std::find_if(content.windows.begin(), content.windows.end(),
            [&](const platform::ShareableWindow& w) { return w.windowID == window; });
        if (found == content.windows.end())
            throw std::runtime_error("the test window is not listed");
        auto c = configuration();
        c.mode = RecordingMode::window(*found);
        c.backgroundColor = BackgroundType::black;
        StudioRecordingConfiguration studio;
        studio.enableClickToZoom = true;
        c.studioConfig = studio;
        return c;
    }

    TempDir dir;
    FakeWindows fakes;
    std::shared_ptr<FakeAlerts> alerts = std::make_shared<FakeAlerts>();
    std::unique_ptr<X11TestWindows> windows;
    uint32_t window = 0;
    std::unique_ptr<platform::X11Connection> painter;
    std::unique_ptr<platform::ServerClock> serverClock;
    int screenW = 0, screenH = 0;
    std::unique_ptr<RecordingCoordinator> coordinator;
    std::vector<RecordingState> states;
};

} // namespace

TEST_F(AudioPictureStep, SystemAudioStartsWithThePictureItAccompanies)
{
    auto c = configuration();
    c.recordSystemAudio = true;
    EXPECT_LT(std::fabs(offsetOf(c, "qvnull")), kAllowed);
}

TEST_F(AudioPictureStep, TheMicrophoneStartsWithThePictureItAccompanies)
{
    PrivateSinkMicrophone microphone;
    ASSERT_TRUE(microphone.isLoaded());
    const auto c = withMicrophone(configuration(), microphone.source());
    EXPECT_LT(std::fabs(offsetOf(c, microphone.sink())), kAllowed);
}

TEST_F(AudioPictureStep, SoundAndPictureStayInStepAfterAPause)
{
    PrivateSinkMicrophone microphone;
    ASSERT_TRUE(microphone.isLoaded());
    const auto c = withMicrophone(configuration(), microphone.source());
    const double offset = offsetOf(c, microphone.sink(), [&](TonePlayer& player) {
        coordinator->pauseRecording();
        player.play(0.6, false);
        coordinator->resumeRecording();
    });
    EXPECT_LT(std::fabs(offset), kAllowed);
}

TEST_F(AudioPictureStep, SoundAndPictureStayInStepAfterABrokenStreamIsRestarted)
{
    PrivateSinkMicrophone microphone;
    ASSERT_TRUE(microphone.isLoaded());
    const auto c = withMicrophone(configuration(), microphone.source());
    const double offset = offsetOf(c, microphone.sink(), [&](TonePlayer& player) {
        coordinator->screenEngine()->errorHandler()(platform::CaptureStreamError(
            platform::CaptureStreamError::Code::grabFailed, "The server refused the picture"));
        while (!coordinator->isStreamRecoveryInProgress())
            player.play(0.01, false);
        while (coordinator->isStreamRecoveryInProgress()
            || coordinator->isAwaitingStreamRestartFirstFrame())
            player.play(0.05, false);
    });
    EXPECT_LT(std::fabs(offset), kAllowed);
    EXPECT_TRUE(alerts->alerts.empty());
}

TEST_F(AudioPictureStep, SoundAndPictureStayInStepInAZoomedWindowRecording)
{
    PrivateSinkMicrophone microphone;
    ASSERT_TRUE(microphone.isLoaded());
    const auto c = withMicrophone(zoomedWindowConfiguration(), microphone.source());
    EXPECT_LT(std::fabs(offsetOf(c, microphone.sink())), kAllowed);
}

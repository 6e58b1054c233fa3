// The microphone and system-audio paths against the PulseAudio server of scripts/test:
// qvsine (440 Hz, amplitude 0.5, 44.1 kHz mono, the default source) and the null sink qvnull
// (the default sink) with its monitor.

#include "capture/AudioCaptureEngine.h"
#include "platform/audio/AudioCaptureError.h"
#include "platform/audio/AudioSourceDirectory.h"
#include "platform/core/HostClock.h"

#include "AudioTestSignals.h"
#include "PulseTestSource.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace qv;
using namespace qv::platform;
using namespace std::chrono_literals;

namespace {

// A skip in SetUp also keeps the test's body from running, so the tests below may count on a
// server.
class AudioCaptureEngineIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!qv::test::havePulseAudio())
            GTEST_SKIP() << "no PulseAudio server (run through scripts/test)";
    }
};

// Keeps the buffers an engine delivers. The handler holds a pointer to this object, which
// therefore must outlive the last delivery. Buffers may arrive while the test reads, so each
// access takes the mutex.
struct Collected {
    std::mutex mutex;
    std::vector<SampleBufferRef> buffers;
    AudioCaptureEngine::AudioHandler handler()
    {
        return [this](const SampleBufferRef& b) {
            std::lock_guard lock(mutex);
            buffers.push_back(b);
        };
    }
    int64_t frames()
    {
        std::lock_guard lock(mutex);
        int64_t n = 0;
        for (auto& b : buffers)
            n += b->sampleCount();
        return n;
    }
    // Joins one channel of the buffers so far into one run of samples. With lastFrames 0 it
    // returns them all, otherwise at most that many from the end: of 3072 frames and lastFrames
    // 2400, the first 672 go. Early in a capture the result can be shorter than asked, so callers
    // check its size.
    std::vector<float> channel(int c, size_t lastFrames = 0)
    {
        std::lock_guard lock(mutex);
        std::vector<float> out;
        for (auto& b : buffers)
            out.insert(
                out.end(), b->pcm()->planes[size_t(c)].begin(), b->pcm()->planes[size_t(c)].end());
        if (lastFrames && out.size() > lastFrames)
            out.erase(out.begin(), out.end() - long(lastFrames));
        return out;
    }
};

int64_t nanoseconds(const MediaTime& t)
{
    return t.convertScale(MediaTime::kDefaultTimescale).value();
}

// Standard output into a file while it lives, readable as it grows: a test can wait for a
// console line that another thread prints.
class StdoutTap {
public:
    StdoutTap()
        : m_file(m_dir / "stdout")
    {
        // Text still buffered from before belongs to the old output, so it is flushed before the
        // descriptor is switched.
        std::fflush(stdout);
        // Kept so that the destructor can put the real output back. The switch is made on the
        // descriptor, so it covers the lines of other threads too.
        m_saved = ::dup(STDOUT_FILENO);
        int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~StdoutTap()
    {
        // Without this flush, text still in the buffer would go to the restored output instead of
        // the file.
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StdoutTap(const StdoutTap&) = delete;
    StdoutTap& operator=(const StdoutTap&) = delete;

    // Opens the file afresh for each call and sees what has been flushed by then, so a caller
    // polls it.
    std::string text() const
    {
        std::ifstream in(m_file, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

private:
    // Declared before m_file, whose initial value is made from it.
    qv::test::TempDir m_dir;
    std::filesystem::path m_file;
    int m_saved = -1;
};

// Writes a 16-bit stereo WAV file with the same sine in both channels at half of full scale. Two
// seconds are 96000 frames, or 384000 bytes of samples. The numbers are written in the machine's
// byte order, which has to be little-endian, as WAV is.
void writeTone(const std::filesystem::path& file, double hz, double seconds)
{
    const int rate = 48000, channels = 2;
    const uint32_t frames = uint32_t(seconds * rate), bytes = frames * channels * 2;
    std::ofstream f(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size leaves out its own first eight bytes: 36 more bytes of header and the samples,
    // 384036 for two seconds.
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    for (uint32_t i = 0; i < frames; ++i) {
        // Goes through int16_t first, because converting a negative floating-point value straight
        // to an unsigned type is undefined.
        auto v = uint16_t(int16_t(0.5 * 32767 * std::sin(2 * M_PI * hz * i / rate)));
        u16(v);
        u16(v);
    }
}

} // namespace

TEST_F(AudioCaptureEngineIntegrationTest, SetUpPathsPrintTheirLinesAndBindTheChosenSource)
{
    auto sine = AudioSourceDirectory::microphoneNamed("Sine source at 440 Hz");
    ASSERT_TRUE(sine);
    CaptureDevice missing { "qv_no_such_source", "Gone Microphone", "",
        CaptureDeviceKind::microphone };
    const std::string usingLine
        = "ℹ️ Using PulseAudio for microphone (provides format conversion)\n";
    const std::string tapLines = "🎤 Microphone input format: 44100.0Hz / 1ch\n"
                                 "🎯 Target audio format: 48000.0Hz / 2ch\n"
                                 "✅ Audio converter created: 44100.0Hz/1ch → 48000.0Hz/2ch\n";
    struct Case {
        std::optional<CaptureDevice> device;
        bool aec;
        bool ok;
        std::string console;
    };
    // The "Using PulseAudio" line is missing just where echo cancellation is asked for and the
    // device is the default, whether left out or named. A missing device gets that line even with
    // echo cancellation on, then the failure.
    const Case cases[] = {
        { std::nullopt, true, true, tapLines },
        { std::nullopt, false, true, usingLine + tapLines },
        { sine, true, true, tapLines }, // the default device, named
        { sine, false, true, usingLine + tapLines },
        { missing, true, false,
            usingLine + "AudioCaptureEngine: No microphone device available\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::Message() << (c.device ? c.device->uniqueID : "none") << " aec " << c.aec);
        AudioCaptureEngine engine;
        // Wraps the set-up alone, so the whole console text can be compared, not searched.
        testing::internal::CaptureStdout();
        bool ok = engine.setupMicrophoneCapture(c.device, c.aec);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(out, c.console);
        EXPECT_EQ(engine.isCapturingMicrophone(), c.ok);
        // The chosen device is remembered even when its set-up fails; with none given, it is the
        // default source.
        ASSERT_TRUE(engine.currentMicDevice());
        EXPECT_EQ(engine.currentMicDevice()->uniqueID, c.device ? c.device->uniqueID : "qvsine");
    }
}

TEST_F(AudioCaptureEngineIntegrationTest, MicrophoneDeliversTheSineWithGainAndCaptureTimes)
{
    // A frequency no other test's source has: the source is found by its description.
    constexpr int kHz = 680;
    // At 16000 Hz the source differs from the 48000 Hz delivered, so the frequency check below
    // also covers the resampling.
    qv::test::PulseTestSource sine("engine", kHz, 16000);
    ASSERT_TRUE(sine.isLoaded());
    AudioCaptureEngine engine;
    Collected mic;
    engine.setMicrophoneAudioHandler(mic.handler());
    engine.setMicrophoneVolume(0.5f);
    auto device
        = AudioSourceDirectory::microphoneNamed("Sine source at " + std::to_string(kHz) + " Hz");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->uniqueID, sine.name());
    ASSERT_TRUE(engine.setupMicrophoneCapture(device));
    EXPECT_EQ(engine.getMicrophoneSampleRate(), 16000);
    engine.startCapture();
    // One second of sound at the delivered rate.
    ASSERT_TRUE(qv::test::waitUntil([&] { return mic.frames() >= 48000; }, 20s));
    engine.stopCapture();
    auto end = HostClock::now(); // every buffer was captured before this
    EXPECT_FALSE(engine.isCapturingMicrophone());

    for (int c = 0; c < 2; ++c) {
        auto samples = mic.channel(c);
        EXPECT_NEAR(qv::test::zeroCrossingHz(samples, 48000.0, 480), kHz, 2.0);
        // The gain halves the amplitude to 0.25, and a sine's RMS is its amplitude divided by the
        // square root of 2: about 0.177.
        EXPECT_NEAR(qv::test::rms(samples, 480), 0.25 / std::sqrt(2.0), 0.01)
            << "gain 0.5 of amplitude 0.5";
    }
    // Taken only after the loop above, since channel() locks this same mutex and it is not
    // recursive.
    std::lock_guard lock(mic.mutex);
    ASSERT_FALSE(mic.buffers.empty());
    const int64_t firstNs = nanoseconds(mic.buffers.front()->presentationTime());
    // Expected times are worked out from the running total of frames, not by adding up durations,
    // so rounding cannot pile up: after 1024 frames the offset is 21333333 ns.
    int64_t frames = 0;
    for (auto& b : mic.buffers) {
        EXPECT_EQ(b->pcm()->sampleRate, 48000.0);
        EXPECT_EQ(b->pcm()->channelCount, 2);
        EXPECT_LE(b->presentationTime() + b->duration(), end);
        // The gain stage keeps the capture's stamps: contiguous to the nanosecond.
        EXPECT_EQ(nanoseconds(b->presentationTime()), firstNs + frames * 1'000'000'000 / 48000);
        frames += b->sampleCount();
    }
}

TEST_F(AudioCaptureEngineIntegrationTest, AudioOnlyRecordingGetsSystemAudioWithoutAMicrophone)
{
    qv::test::TempDir dir;
    // A frequency no other test plays: tests running beside this one share the sink, and two
    // tones of one frequency played at once can cancel each other in its mix.
    constexpr double kHz = 2110.0;
    writeTone(dir / "tone.wav", kHz, 2.0);
    AudioCaptureEngine engine;
    Collected system;
    engine.setSystemAudioHandler(system.handler());
    ASSERT_TRUE(engine.setupSystemAudioCapture());
    engine.startCapture();
    // The player blocks until it has finished, so it gets its own thread while this one looks for
    // the tone. Nothing between here and join() may return early: destroying a thread that was not
    // joined ends the process.
    std::thread player([&] {
        qv::test::runProgram({ "paplay", "--device=qvnull", (dir / "tone.wav").string() });
    });
    // A window of 50 ms: its band is wide enough for the capture's rate correction (0.5 % at
    // most) to keep most of the tone's amplitude (0.5) in it.
    bool heard = qv::test::waitUntil(
        [&] {
            // 2400 frames are 50 ms at 48000 Hz. The size is checked because the first buffers may
            // hold fewer.
            auto tail = system.channel(0, 2400);
            return tail.size() == 2400 && qv::test::toneAmplitude(tail, kHz, 0, 2400) > 0.4;
        },
        20s);
    player.join();
    engine.stopCapture();
    EXPECT_TRUE(heard) << "the tone played into the default sink never reached the system track";
    EXPECT_FALSE(engine.isCapturingSystemAudio());
}

TEST_F(AudioCaptureEngineIntegrationTest, MicrophoneRemovedMidCaptureSaysSoAndCarriesOn)
{
    qv::test::PulseTestSource sine("removed", 500);
    ASSERT_TRUE(sine.isLoaded());
    const std::string& name = sine.name();
    auto device = AudioSourceDirectory::microphones();
    auto it
        = std::find_if(device.begin(), device.end(), [&](auto& d) { return d.uniqueID == name; });
    ASSERT_NE(it, device.end());

    AudioCaptureEngine engine;
    Collected mic;
    engine.setMicrophoneAudioHandler(mic.handler());
    ASSERT_TRUE(engine.setupMicrophoneCapture(*it));
    engine.startCapture();
    // A tenth of a second of sound shows that the stream runs, so the removal really comes in
    // mid-capture.
    ASSERT_TRUE(qv::test::waitUntil([&] { return mic.frames() > 4800; }, 20s));
    // Only the start of the line; the reason that follows the name is left open.
    const std::string line
        = "⚠️ AudioCaptureEngine: Microphone stopped: Audio source \"" + name + "\"";
    std::string out;
    {
        // The block ends the tap before the checks below, so their messages go to the real output.
        StdoutTap tap;
        ASSERT_TRUE(sine.unload());
        // The result is not needed: if the line never comes, the check below fails and prints what
        // did.
        qv::test::waitUntil([&] { return tap.text().find(line) != std::string::npos; }, 20s);
        out = tap.text();
    }
    EXPECT_NE(out.find(line), std::string::npos) << out;
    engine.stopCapture();
    // Starting again finds the source gone and says why instead of crashing.
    EXPECT_FALSE(engine.setupMicrophoneCapture(*it));
}

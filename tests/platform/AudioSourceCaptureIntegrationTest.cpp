// Records from a real PulseAudio server (started by scripts/test): sink qvnull, its monitor
// qvnull.monitor, and qvsine, a 440 Hz sine of amplitude 0.5 at 44.1 kHz mono.

#include "platform/AudioCaptureError.h"
#include "platform/AudioSourceCapture.h"
#include "platform/AudioSourceDirectory.h"
#include "platform/HostClock.h"

#include "AudioTestSignals.h"
#include "PulseTestSource.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <thread>

using namespace qv::platform;
using namespace std::chrono_literals;

namespace {

class AudioSourceCaptureTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!qv::test::havePulseAudio())
            GTEST_SKIP() << "no PulseAudio server (run through scripts/test)";
    }
};

// Everything a capture delivered, gathered under a lock.
struct Recorder {
    std::mutex mutex;
    std::vector<SampleBufferRef> buffers;
    std::vector<MediaTime> arrivals;
    std::atomic<int> errors{0};
    std::string errorText;

    void attach(AudioSourceCapture& capture)
    {
        capture.setBufferHandler([this](const SampleBufferRef& b) {
            std::lock_guard lock(mutex);
            buffers.push_back(b);
            arrivals.push_back(HostClock::now());
        });
        capture.setErrorHandler([this](const std::string& message) {
            std::lock_guard lock(mutex);
            errorText = message;
            ++errors;
        });
    }
    int64_t frames()
    {
        std::lock_guard lock(mutex);
        int64_t n = 0;
        for (const auto& b : buffers)
            n += b->sampleCount();
        return n;
    }
    std::vector<float> channel(int c)
    {
        std::lock_guard lock(mutex);
        std::vector<float> out;
        for (const auto& b : buffers)
            out.insert(out.end(), b->pcm()->planes[size_t(c)].begin(), b->pcm()->planes[size_t(c)].end());
        return out;
    }
};

// A WAV file with a sine tone, 16-bit stereo.
void writeTone(const std::filesystem::path& file, double hz, double seconds, int rate = 48000)
{
    const int channels = 2;
    const uint32_t frames = uint32_t(seconds * rate);
    const uint32_t dataBytes = frames * channels * 2;
    std::ofstream f(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4); u32(36 + dataBytes); f.write("WAVEfmt ", 8);
    u32(16); u16(1); u16(channels); u32(uint32_t(rate)); u32(uint32_t(rate * channels * 2)); u16(channels * 2); u16(16);
    f.write("data", 4); u32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        auto v = int16_t(0.5 * 32767 * std::sin(2 * M_PI * hz * i / rate));
        u16(uint16_t(v)); u16(uint16_t(v));
    }
}

} // namespace

TEST_F(AudioSourceCaptureTest, MicrophoneDeliversTheSineAt48kStereoStampedOnTheHostClock)
{
    qv::test::PulseTestSource sine("timing", 550);
    ASSERT_TRUE(sine.isLoaded());
    AudioSourceCapture capture(AudioSourceCapture::Target::named(sine.name()));
    Recorder rec;
    rec.attach(capture);
    capture.start();
    EXPECT_TRUE(capture.isRunning());
    EXPECT_EQ(capture.source().name, sine.name());
    EXPECT_EQ(capture.source().sampleRate, 44100);
    ASSERT_TRUE(qv::test::waitUntil([&] { return rec.frames() >= 48000; }, 5s));
    auto after = HostClock::now();
    capture.stop();
    EXPECT_FALSE(capture.isRunning());
    int64_t framesAtStop = rec.frames();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rec.frames(), framesAtStop) << "no buffer after stop()";

    for (int c = 0; c < 2; ++c) {
        auto samples = rec.channel(c);
        EXPECT_NEAR(qv::test::zeroCrossingHz(samples, 48000.0, 480), 550.0, 2.0);
        EXPECT_NEAR(qv::test::rms(samples, 480), 0.5 / std::sqrt(2.0), 0.01);
    }

    std::lock_guard lock(rec.mutex);
    ASSERT_GT(rec.buffers.size(), 2u);
    MediaTime previousEnd;
    for (const auto& b : rec.buffers) {
        ASSERT_TRUE(b->isAudio());
        EXPECT_EQ(b->pcm()->sampleRate, 48000.0);
        EXPECT_EQ(b->pcm()->channelCount, 2);
        EXPECT_EQ(b->duration(), MediaTime(b->sampleCount(), 48000));
        // Stamped with capture time, never later than it arrived. (The sine source hands
        // over 2 s blocks at once, so its buffers say little about pacing: the system-audio
        // test checks that.)
        EXPECT_LE(b->presentationTime() + b->duration(), after);
        if (previousEnd.isValid()) { // contiguous: no overlap, no gap
            EXPECT_NEAR((b->presentationTime() - previousEnd).seconds(), 0.0, 0.001);
        }
        previousEnd = b->presentationTime() + b->duration();
    }
    // The timeline advances with real time.
    double span = (previousEnd - rec.buffers.front()->presentationTime()).seconds();
    double frames = 0;
    for (const auto& b : rec.buffers)
        frames += double(b->sampleCount());
    EXPECT_NEAR(span, frames / 48000.0, 0.002);
}

TEST_F(AudioSourceCaptureTest, ToneIntoTheDefaultSinkArrivesAsSystemAudio)
{
    qv::test::TempDir dir;
    writeTone(dir / "tone.wav", 1000.0, 2.0);
    AudioSourceCapture capture(AudioSourceCapture::Target::systemAudio());
    Recorder rec;
    rec.attach(capture);
    capture.start();
    EXPECT_TRUE(capture.source().isMonitor);
    EXPECT_EQ(capture.source().name, "qvnull.monitor");
    std::thread player([&] { qv::test::runProgram({"paplay", "--device=qvnull", (dir / "tone.wav").string()}); });
    // Look for the tone in the stretch that follows the player's start.
    bool heard = qv::test::waitUntil([&] {
        auto left = rec.channel(0);
        if (left.size() < 9600)
            return false;
        std::vector<float> tail(left.end() - 9600, left.end());
        return qv::test::toneShare(tail, 48000.0, 1000.0) > 0.8 && qv::test::rms(tail) > 0.2;
    }, 8s);
    player.join();
    capture.stop();
    EXPECT_TRUE(heard) << "the 1 kHz tone never reached the monitor";
    EXPECT_EQ(rec.errors.load(), 0);

    // The null sink runs in real time: once the stream has settled, every buffer arrives soon
    // after the time of its last sample, so the stamps advance with the wall clock. (The null
    // sink renders a block of about 20 ms ahead, so its monitor may hand a block over early.)
    // How soon depends on the scheduler of a loaded, sanitized test machine, so the bound only
    // catches stamps that drift away from the clock, not delivery jitter.
    std::lock_guard lock(rec.mutex);
    ASSERT_GT(rec.buffers.size(), 20u);
    for (size_t i = rec.buffers.size() / 2; i < rec.buffers.size(); ++i) {
        const auto& b = rec.buffers[i];
        double late = (rec.arrivals[i] - (b->presentationTime() + b->duration())).seconds();
        EXPECT_GT(late, -0.05) << "buffer " << i;
        EXPECT_LT(late, 1.0) << "buffer " << i;
        // Never overlapping, even when the sink rewinds and its monitor repeats a stretch.
        double gap = (b->presentationTime() - (rec.buffers[i - 1]->presentationTime()
                                               + rec.buffers[i - 1]->duration())).seconds();
        EXPECT_GT(gap, -0.0001);
        EXPECT_LT(gap, 0.05);
    }
}

TEST_F(AudioSourceCaptureTest, SourceRemovedMidCaptureReportsOnceAndStopsCleanly)
{
    qv::test::PulseTestSource sine("gone", 300);
    ASSERT_TRUE(sine.isLoaded());
    const std::string& name = sine.name();

    AudioSourceCapture capture(AudioSourceCapture::Target::named(name));
    Recorder rec;
    rec.attach(capture);
    capture.start();
    ASSERT_TRUE(qv::test::waitUntil([&] { return rec.frames() > 4800; }, 5s));
    EXPECT_TRUE(sine.unload());
    ASSERT_TRUE(qv::test::waitUntil([&] { return rec.errors.load() > 0; }, 5s));
    EXPECT_FALSE(capture.isRunning());
    {
        std::lock_guard lock(rec.mutex);
        EXPECT_NE(rec.errorText.find(name), std::string::npos) << rec.errorText;
    }
    capture.stop();
    capture.stop();
    EXPECT_EQ(rec.errors.load(), 1);
}

TEST_F(AudioSourceCaptureTest, UnknownSourceFailsToStartWithTheServersReason)
{
    AudioSourceCapture capture(AudioSourceCapture::Target::named("no_such_source_here"));
    try {
        capture.start();
        FAIL() << "started a source that does not exist";
    } catch (const AudioCaptureError& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_source_here"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(capture.isRunning());
}

TEST_F(AudioSourceCaptureTest, DirectoryTellsMicrophonesFromMonitors)
{
    auto sources = AudioSourceDirectory::sources();
    auto find = [&](const std::string& n) {
        auto it = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.name == n; });
        return it == sources.end() ? std::optional<AudioSourceInfo>() : *it;
    };
    ASSERT_TRUE(find("qvsine"));
    ASSERT_TRUE(find("qvnull.monitor"));
    EXPECT_FALSE(find("qvsine")->isMonitor);
    EXPECT_TRUE(find("qvnull.monitor")->isMonitor);
    EXPECT_EQ(find("qvsine")->description, "Sine source at 440 Hz");

    for (const auto& m : AudioSourceDirectory::microphones())
        EXPECT_NE(m.uniqueID, "qvnull.monitor");
    auto mic = AudioSourceDirectory::microphoneNamed("Sine source at 440 Hz");
    ASSERT_TRUE(mic);
    EXPECT_EQ(mic->uniqueID, "qvsine");
    EXPECT_FALSE(AudioSourceDirectory::microphoneNamed("Monitor of Null Output"));
    EXPECT_EQ(AudioSourceDirectory::defaultSinkMonitorName(), "qvnull.monitor");
    ASSERT_TRUE(AudioSourceDirectory::defaultMicrophone());
    EXPECT_EQ(AudioSourceDirectory::defaultMicrophone()->uniqueID, "qvsine");
}

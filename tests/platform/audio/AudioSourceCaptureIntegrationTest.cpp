// Records from a real PulseAudio server (started by scripts/test): sink qvnull, its monitor
// qvnull.monitor, and qvsine, a 440 Hz sine of amplitude 0.5 at 44.1 kHz mono.

#include "platform/audio/AudioCaptureError.h"
#include "platform/audio/AudioSourceCapture.h"
#include "platform/audio/AudioSourceDirectory.h"
#include "platform/core/HostClock.h"

#include "AudioTestSignals.h"
#include "PulseTestSource.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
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
    std::atomic<int> errors { 0 };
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
            out.insert(
                out.end(), b->pcm()->planes[size_t(c)].begin(), b->pcm()->planes[size_t(c)].end());
        return out;
    }
};

int64_t nanoseconds(const MediaTime& t)
{
    return t.convertScale(MediaTime::kDefaultTimescale).value();
}

// Record streams the server has on a source, by the source's name.
int streamsOn(const std::string& sourceName)
{
    std::string index;
    std::istringstream sources(
        qv::test::runProgram({ "pactl", "list", "short", "sources" }).output);
    for (std::string line; std::getline(sources, line);) {
        std::istringstream fields(line);
        std::string number, name;
        fields >> number >> name;
        if (name == sourceName)
            index = number;
    }
    if (index.empty())
        return 0;
    int count = 0;
    auto listed = qv::test::runProgram({ "pactl", "list", "short", "source-outputs" });
    std::istringstream outputs(listed.output);
    for (std::string line; std::getline(outputs, line);) {
        std::istringstream fields(line);
        std::string number, source;
        fields >> number >> source;
        count += source == index;
    }
    return count;
}

// A WAV file with a sine tone, 16-bit stereo.
void writeTone(const std::filesystem::path& file, double hz, double seconds, int rate = 48000)
{
    const int channels = 2;
    const uint32_t frames = uint32_t(seconds * rate);
    const uint32_t dataBytes = frames * channels * 2;
    std::ofstream f(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * 2));
    u16(channels * 2);
    u16(16);
    f.write("data", 4);
    u32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        auto v = int16_t(0.5 * 32767 * std::sin(2 * M_PI * hz * i / rate));
        u16(uint16_t(v));
        u16(uint16_t(v));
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
    // The source hands over 2 s at a time: two deliveries.
    ASSERT_TRUE(qv::test::waitUntil(
        [&] {
            std::lock_guard lock(rec.mutex);
            return rec.buffers.size() >= 2;
        },
        20s));
    capture.stop();
    auto after = HostClock::now(); // every buffer was captured before this
    EXPECT_FALSE(capture.isRunning());

    for (int c = 0; c < 2; ++c) {
        auto samples = rec.channel(c);
        EXPECT_NEAR(qv::test::zeroCrossingHz(samples, 48000.0, 480), 550.0, 2.0);
        EXPECT_NEAR(qv::test::rms(samples, 480), 0.5 / std::sqrt(2.0), 0.01);
    }

    std::lock_guard lock(rec.mutex);
    ASSERT_GE(rec.buffers.size(), 2u);
    const int64_t firstNs = nanoseconds(rec.buffers.front()->presentationTime());
    int64_t frames = 0;
    for (const auto& b : rec.buffers) {
        ASSERT_TRUE(b->isAudio());
        EXPECT_EQ(b->pcm()->sampleRate, 48000.0);
        EXPECT_EQ(b->pcm()->channelCount, 2);
        EXPECT_EQ(b->duration(), MediaTime(b->sampleCount(), 48000));
        // Stamped with capture time, never later than it arrived. (The sine source hands
        // over 2 s blocks at once, so its buffers say little about pacing: the system-audio
        // test checks that.)
        EXPECT_LE(b->presentationTime() + b->duration(), after);
        // Contiguous: each buffer starts where the samples before it end, to the nanosecond.
        EXPECT_EQ(nanoseconds(b->presentationTime()), firstNs + frames * 1'000'000'000 / 48000);
        frames += b->sampleCount();
    }
}

TEST_F(AudioSourceCaptureTest, ToneIntoTheDefaultSinkArrivesAsSystemAudio)
{
    qv::test::TempDir dir;
    // A frequency no other test plays: tests running beside this one share the sink.
    constexpr double kHz = 1730.0;
    writeTone(dir / "tone.wav", kHz, 2.0);
    AudioSourceCapture capture(AudioSourceCapture::Target::systemAudio());
    Recorder rec;
    rec.attach(capture);
    std::atomic<bool> stopped { false };
    std::atomic<int> late { 0 };
    capture.setBufferHandler([&](const SampleBufferRef& b) {
        late += stopped.load();
        std::lock_guard lock(rec.mutex);
        rec.buffers.push_back(b);
        rec.arrivals.push_back(HostClock::now());
    });
    capture.start();
    EXPECT_TRUE(capture.source().isMonitor);
    EXPECT_EQ(capture.source().name, "qvnull.monitor");
    std::thread player([&] {
        qv::test::runProgram({ "paplay", "--device=qvnull", (dir / "tone.wav").string() });
    });
    // Look for the tone in the stretch that follows the player's start, 50 ms at a time: a
    // band wide enough for the capture's rate correction (0.5 % at most) to keep most of its
    // amplitude (0.5) in.
    bool heard = qv::test::waitUntil(
        [&] {
            auto left = rec.channel(0);
            return left.size() >= 2400
                && qv::test::toneAmplitude(left, kHz, left.size() - 2400, 2400) > 0.4;
        },
        20s);
    player.join();
    capture.stop();
    stopped = true;
    EXPECT_TRUE(heard) << "the tone never reached the monitor";
    EXPECT_EQ(rec.errors.load(), 0);

    // No buffer after stop(), while the monitor goes on handing buffers to another capture.
    AudioSourceCapture other(AudioSourceCapture::Target::systemAudio());
    Recorder otherRec;
    otherRec.attach(other);
    other.start();
    EXPECT_TRUE(qv::test::waitUntil(
        [&] {
            std::lock_guard lock(otherRec.mutex);
            return otherRec.buffers.size() >= 10;
        },
        20s));
    other.stop();
    EXPECT_EQ(late.load(), 0) << "buffers after stop()";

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
        // Never overlapping (to the nanosecond stamps are rounded to), even when the sink
        // rewinds and its monitor repeats a stretch. Gaps are not checked: when a stream starts
        // playing, the sink changes its latency and for a moment its monitor's latency runs
        // down faster than time passes, which the timeline takes for skipped data.
        const auto& before = rec.buffers[i - 1];
        int64_t gapNs = nanoseconds(b->presentationTime())
            - nanoseconds(before->presentationTime() + before->duration());
        EXPECT_GE(gapNs, -1) << "buffer " << i;
    }
}

// A sine source has a fixed latency of 2 s: its first delivery is there before the stream has
// any timing, and the next comes 2 s later. The first is read at once, not held back until
// the second, and stamped by the server's timing, not as captured when read: no stamp runs
// into the future of the moment its buffer arrived.
TEST_F(AudioSourceCaptureTest, AFirstDeliveryHeldBackIsReadAtOnceAndStampedByTheServersTiming)
{
    qv::test::PulseTestSource sine("first", 660);
    ASSERT_TRUE(sine.isLoaded());
    AudioSourceCapture capture(AudioSourceCapture::Target::named(sine.name()));
    Recorder rec;
    rec.attach(capture);
    const auto started = HostClock::now();
    capture.start();
    ASSERT_TRUE(qv::test::waitUntil(
        [&] {
            std::lock_guard lock(rec.mutex);
            return rec.buffers.size() >= 2;
        },
        20s));
    capture.stop();

    std::lock_guard lock(rec.mutex);
    // Held back, it came with the source's second delivery, 2 s on.
    EXPECT_LT((rec.arrivals.front() - started).seconds(), 1.8) << "the first delivery waited";
    for (size_t i = 0; i < rec.buffers.size(); ++i) {
        const auto& b = rec.buffers[i];
        EXPECT_LE(nanoseconds(b->presentationTime() + b->duration()),
            nanoseconds(rec.arrivals[i]) + 1'000'000)
            << "buffer " << i << " ends after it arrived";
        if (i > 0) {
            const auto& before = rec.buffers[i - 1];
            EXPECT_NEAR(double(nanoseconds(b->presentationTime())),
                double(nanoseconds(before->presentationTime() + before->duration())), 2.0)
                << "buffer " << i;
        }
    }
}

// The end of a recording: the capture runs on until it has handed over what was captured up
// to the named moment, although the source holds 2 s back, and the buffer that passes it is cut
// there.
TEST_F(AudioSourceCaptureTest, AnEndNamedByTheOwnerIsHandedOverInFullAndNothingPastIt)
{
    qv::test::PulseTestSource sine("end", 770);
    ASSERT_TRUE(sine.isLoaded());
    AudioSourceCapture capture(AudioSourceCapture::Target::named(sine.name()));
    Recorder rec;
    rec.attach(capture);
    capture.start();
    ASSERT_TRUE(qv::test::waitUntil([&] { return rec.frames() > 0; }, 20s));
    const auto end = HostClock::now();
    EXPECT_TRUE(capture.handOverUntil(end));
    capture.stop();

    std::lock_guard lock(rec.mutex);
    ASSERT_FALSE(rec.buffers.empty());
    const auto& last = rec.buffers.back();
    EXPECT_NEAR(double(nanoseconds(last->presentationTime() + last->duration())),
        double(nanoseconds(end)), 1e9 / 48000)
        << "the sound reaches the end and stops there";
    for (const auto& b : rec.buffers)
        EXPECT_LE(nanoseconds(b->presentationTime()), nanoseconds(end));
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

TEST_F(AudioSourceCaptureTest, AHandlerMayStopOrDestroyItsOwnCapture)
{
    enum class Action { stop, destroy };
    struct Case {
        const char* what;
        bool onError; // else on a buffer
        Action action;
    };
    const Case cases[] = {
        { "the error handler stops it", true, Action::stop },
        { "the error handler destroys it", true, Action::destroy },
        { "a buffer handler stops it", false, Action::stop },
        { "a buffer handler destroys it", false, Action::destroy },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qv::test::PulseTestSource sine("handler" + std::to_string(n++), 350);
        ASSERT_TRUE(sine.isLoaded());
        auto capture
            = std::make_unique<AudioSourceCapture>(AudioSourceCapture::Target::named(sine.name()));
        std::atomic<int64_t> frames { 0 };
        std::atomic<int> errors { 0 }, late { 0 };
        std::atomic<bool> acted { false }, done { false };
        auto act = [&, raw = capture.get()] {
            acted = true;
            if (c.action == Action::stop)
                raw->stop();
            else
                capture.reset();
            done = true;
        };
        capture->setBufferHandler([&](const SampleBufferRef& b) {
            if (acted) {
                ++late;
                return;
            }
            if ((frames += b->sampleCount()) > 4800 && !c.onError)
                act();
        });
        capture->setErrorHandler([&](const std::string&) {
            ++errors;
            if (c.onError)
                act();
        });
        capture->start();
        if (c.onError) {
            ASSERT_TRUE(qv::test::waitUntil([&] { return frames > 4800; }, 20s));
            ASSERT_TRUE(sine.unload());
        }
        ASSERT_TRUE(qv::test::waitUntil([&] { return done.load(); }, 20s));
        EXPECT_EQ(capture == nullptr, c.action == Action::destroy);
        if (capture) {
            EXPECT_FALSE(capture->isRunning());
        }
        if (!c.onError) {
            // The stream really ends, with nobody but the handler asking.
            EXPECT_TRUE(qv::test::waitUntil([&] { return streamsOn(sine.name()) == 0; }, 20s));
        }
        capture.reset(); // waits for the teardown a handler began
        EXPECT_EQ(late.load(), 0) << "a handler ran after the capture was stopped";
        EXPECT_EQ(errors.load(), c.onError ? 1 : 0);
    }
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
        auto it = std::find_if(
            sources.begin(), sources.end(), [&](const auto& s) { return s.name == n; });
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

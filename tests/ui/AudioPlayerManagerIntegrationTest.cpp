// The audio package player against the real sound server and FFmpeg. Packages made by the
// ffmpeg program (and one that the audio-only recorder recorded) play into a null sink of this
// program's own and are recorded from its monitor; mixed exports are decoded and measured.

#include "ui/audioplayer/AudioPlayerManager.h"

#include "AudioPackageFixtures.h"
#include "PulseTestSource.h"
#include "SinkMonitor.h"
#include "TestSupport.h"
#include "platform/audio/AudioSourceCapture.h"
#include "platform/core/HostClock.h"
#include "platform/playback/Player.h"
#include "writing/AudioOnlyRecorder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

using namespace qv;
using namespace std::chrono_literals;
using platform::AudioSourceCapture;
using qv::test::peak;
using qv::test::toneAmplitude;
using qv::test::waitUntil;
using ui::AudioPlayerManager;
using json = nlohmann::json;

namespace {

constexpr double kRate = 48000;

double hostSeconds()
{
    return platform::HostClock::now().seconds();
}

// What the sink played (its left channel), read from its monitor sample for sample, each
// sample placed on the host clock. A capture of ours would be no measure of it on a loaded
// machine: it resamples to follow the sound card's clock, which rings above a clipped peak
// where the sound breaks off (1.07 read for a mix held at 1), and it drops or fills what it
// read late.
class Recording {
public:
    struct Snapshot : qv::test::SinkMonitor::Played {
        // The samples [from, to).
        std::vector<float> samples(size_t from, size_t to) const
        {
            from = std::min(from, left.size());
            return { left.begin() + long(from),
                left.begin() + long(std::clamp(to, from, left.size())) };
        }
        // The samples (window middles, 20 ms windows every 5 ms) where `hz` is above `level`.
        std::vector<size_t> presence(double hz, double level) const
        {
            std::vector<size_t> found;
            for (size_t at = 0; at + 960 <= left.size(); at += 240)
                if (toneAmplitude(left, hz, at, 960) > level)
                    found.push_back(at + 480);
            return found;
        }
    };

    explicit Recording(const qv::test::PrivateSink& sink)
        : m_monitor(sink.name(), 2)
    {
    }
    // Samples read so far: the sink mixed all of them before now.
    size_t frames() { return m_monitor.frames(); }
    // Waits until `more` seconds beyond what is recorded now are recorded.
    bool recordFurther(double more) { return m_monitor.recordFurther(more); }
    Snapshot stop() { return { m_monitor.stop() }; }

private:
    qv::test::SinkMonitor m_monitor;
};

// The level of a tone over a stretch: the median over its 25 ms pieces that hold sound, so
// that a moment the sink went without (a starved machine) does not count. Pieces that short:
// one of 0.1 s that a gap took most of counted at a fraction of the level, and two such
// around a gap of a quarter second were the median of the five in half a second.
double level(const std::vector<float>& samples, double hz)
{
    constexpr size_t kPiece = 1200;
    std::vector<double> pieces;
    for (size_t at = 0; at + kPiece <= samples.size(); at += kPiece)
        if (peak(samples, at, kPiece) > 0.02)
            pieces.push_back(toneAmplitude(samples, hz, at, kPiece));
    if (pieces.empty())
        return 0;
    std::nth_element(pieces.begin(), pieces.begin() + long(pieces.size() / 2), pieces.end());
    return pieces[pieces.size() / 2];
}

// Every position the manager published, with the host time it was published at.
class PositionLog {
public:
    explicit PositionLog(AudioPlayerManager& manager)
    {
        QObject::connect(&manager, &AudioPlayerManager::progressChanged, &manager,
            [this, &manager](double progress) {
                m_points.emplace_back(hostSeconds(), progress * manager.audioLength());
            });
    }
    // The position at a host time, between the readings around it.
    double at(double host) const
    {
        for (size_t i = 1; i < m_points.size(); ++i) {
            const auto& [h0, p0] = m_points[i - 1];
            const auto& [h1, p1] = m_points[i];
            if (host >= h0 && host <= h1)
                return p1 > p0 && h1 > h0 ? p0 + (p1 - p0) * (host - h0) / (h1 - h0) : p0;
        }
        return m_points.empty() ? 0 : m_points.back().second;
    }

private:
    std::vector<std::pair<double, double>> m_points;
};

json audioStream(const std::filesystem::path& file)
{
    const auto text = qv::test::probeJson(file);
    if (text.empty())
        return json();
    const json parsed = json::parse(text);
    for (const auto& s : parsed["streams"])
        if (s["codec_type"] == "audio")
            return s;
    return json();
}

std::vector<std::string> filesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An export to `url`, waited for; the result, and whether `exporting` was on until just before
// the single completion.
struct ExportOutcome {
    std::optional<ExportResult> result;
    int calls = 0;
    bool exportingAtStart = false;
    bool exportingInCompletion = true;
};
ExportOutcome exportAndWait(AudioPlayerManager& manager, const std::filesystem::path& url)
{
    ExportOutcome outcome;
    manager.exportTo(url, [&](ExportResult result) {
        ++outcome.calls;
        outcome.exportingInCompletion = manager.exporting();
        outcome.result = std::move(result);
    });
    outcome.exportingAtStart = manager.exporting();
    EXPECT_TRUE(waitUntil([&] { return outcome.calls > 0; }, 60s));
    waitUntil([] { return false; }, 100ms); // a second call would come now
    return outcome;
}

std::string failureOf(const ExportOutcome& outcome)
{
    if (!outcome.result || !std::holds_alternative<ExportError>(*outcome.result))
        return "(no failure)";
    const auto& e = std::get<ExportError>(*outcome.result);
    return e.domain + " " + std::to_string(e.code) + " " + e.message;
}

class AudioPlayerManagerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::signal(SIGXFSZ, SIG_IGN); // a file beyond the size limit must fail, not kill us
        dir = new qv::test::TempDir;
        sink = new qv::test::PrivateSink("audioplayer");
        package = new std::filesystem::path(qv::test::makePackage(
            dir->path(), "Audio Recording T", { 440, 10, 0.25 }, { 880, 8, 0.25 }));
    }
    static void TearDownTestSuite()
    {
        delete package;
        delete sink;
        delete dir;
    }
    void SetUp() override { ASSERT_FALSE(package->empty()) << "ffmpeg made no package"; }
    static bool canPlay() { return qv::test::havePulseAudio() && sink->isLoaded(); }

    static double position(const AudioPlayerManager& m) { return m.progress() * m.audioLength(); }
    // Where the player's clock stands now; the published position can be a tick behind when
    // the machine is busy.
    static double playingAt(const AudioPlayerManager& m)
    {
        return m.player().currentTime().seconds();
    }

    static qv::test::TempDir* dir;
    static qv::test::PrivateSink* sink;
    static std::filesystem::path* package;
};

qv::test::TempDir* AudioPlayerManagerTest::dir = nullptr;
qv::test::PrivateSink* AudioPlayerManagerTest::sink = nullptr;
std::filesystem::path* AudioPlayerManagerTest::package = nullptr;

TEST_F(AudioPlayerManagerTest, StartsEmptyLoadsOnlyWholePackagesAndKeepsVolumesWithinRange)
{
    AudioPlayerManager m;
    EXPECT_EQ(m.progress(), 0);
    EXPECT_FALSE(m.isPlaying());
    EXPECT_FALSE(m.exporting());
    EXPECT_EQ(m.audioLength(), 0);
    EXPECT_EQ(m.sysVol(), 1.0f);
    EXPECT_EQ(m.micVol(), 1.0f);
    m.play();
    m.seek(2.5);
    EXPECT_FALSE(m.isPlaying());
    EXPECT_EQ(m.progress(), 0);

    // Volumes from anywhere (a hand-edited "info.json") stay within 0 … 4.
    const std::pair<float, float> volumes[] = { { 0.3f, 0.3f }, { 4.0f, 4.0f }, { 100.0f, 4.0f },
        { -2.0f, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 1.0f } };
    for (const auto& [given, kept] : volumes) {
        m.setSysVol(given);
        m.setMicVol(given);
        EXPECT_EQ(m.sysVol(), kept) << given;
        EXPECT_EQ(m.micVol(), kept) << given;
    }

    // A package without its microphone track, and one whose format leads out of the folder.
    const auto broken = dir->path() / "Broken.qma";
    std::filesystem::create_directories(broken);
    std::filesystem::copy_file(*package / "sys.m4a", broken / "sys.m4a");
    std::filesystem::create_directories(broken / "sys.d");
    std::filesystem::create_directories(broken / "mic.d");
    std::filesystem::copy_file(*package / "sys.m4a", dir->path() / "elsewhere.m4a");
    for (const std::string& format : { std::string("m4a"), std::string("d/../../elsewhere.m4a") }) {
        SCOPED_TRACE(format);
        testing::internal::CaptureStdout();
        m.loadAudioFiles(format, broken, "aac", false);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.rfind("Error loading audio files: ", 0), 0u) << printed;
        EXPECT_FALSE(m.hasTracks());
        EXPECT_EQ(m.audioLength(), 0);
        m.play();
        EXPECT_FALSE(m.isPlaying());
    }

    // A whole package: its length is the system track's, whatever the microphone's.
    m.setSysVol(0.5f);
    m.loadAudioFiles("m4a", *package, "opus", true);
    ASSERT_TRUE(m.hasTracks());
    EXPECT_NEAR(m.audioLength(), 10.0, 0.03);
    EXPECT_EQ(m.getPlayerDuration(), m.audioLength());
    EXPECT_EQ(m.fileFormat(), "m4a");
    EXPECT_EQ(m.fileEncoder(), "opus");
    EXPECT_TRUE(m.exportMP3());
    EXPECT_EQ(m.sysVol(), 0.5f);

    // A paused seek stays paused at its place; one to the very end rewinds.
    m.seek(2.5);
    EXPECT_NEAR(m.progress(), 2.5 / m.audioLength(), 1e-9);
    EXPECT_FALSE(m.isPlaying());
    m.seek(m.audioLength());
    EXPECT_EQ(m.progress(), 0);
    EXPECT_FALSE(m.isPlaying());

    // A reset lets go of the tracks and keeps the length and the volumes.
    m.reset();
    EXPECT_FALSE(m.hasTracks());
    EXPECT_NEAR(m.audioLength(), 10.0, 0.03);
    EXPECT_EQ(m.sysVol(), 0.5f);
    m.play();
    EXPECT_FALSE(m.isPlaying());
}

TEST_F(AudioPlayerManagerTest, PlaysBothTracksAtTheirVolumesPausesWithoutAGapAndStopsAfterTheEnd)
{
    if (!canPlay())
        GTEST_SKIP() << "no PulseAudio server with a sink of our own";
    AudioPlayerManager m;
    double endHost = 0, stoppedHost = 0;
    QObject::connect(&m, &AudioPlayerManager::progressChanged, &m, [&](double progress) {
        if (progress >= 0.999 && !endHost)
            endHost = hostSeconds();
    });
    QObject::connect(&m, &AudioPlayerManager::isPlayingChanged, &m, [&](bool playing) {
        if (!playing && m.progress() == 0)
            stoppedHost = hostSeconds();
    });
    m.loadAudioFiles("m4a", *package, "aac", false);
    m.setSysVol(1.0f);
    m.setMicVol(0.5f);
    Recording heard(*sink);
    ASSERT_TRUE(heard.recordFurther(0.3));

    // Each change of the volumes is made where the position stands then, and measured from
    // half a second later (what the stream holds is heard first) to just before the next.
    m.play();
    ASSERT_TRUE(waitUntil([&] { return position(m) >= 1.5; }, 20s));
    m.setSysVol(0.0f);
    m.setMicVol(1.0f);
    const double secondChange = playingAt(m);
    ASSERT_TRUE(waitUntil([&] { return position(m) >= secondChange + 1.2; }, 20s));
    m.pause();
    const double pausedHost = hostSeconds();
    const double pausedAt = position(m);
    ASSERT_TRUE(heard.recordFurther(1.0));
    EXPECT_EQ(position(m), pausedAt);
    EXPECT_FALSE(m.isPlaying());
    const double resumedHost = hostSeconds();
    m.play();
    ASSERT_TRUE(waitUntil([&] { return position(m) >= pausedAt + 0.3; }, 20s));
    m.setSysVol(4.0f); // each track at four times: the sum would pass full scale
    m.setMicVol(4.0f);
    const double thirdChange = playingAt(m);
    ASSERT_TRUE(waitUntil([&] { return position(m) >= thirdChange + 1.2; }, 20s));
    m.setSysVol(1.0f);
    m.setMicVol(1.0f);
    const double fourthChange = playingAt(m);
    ASSERT_LT(fourthChange, 7.2) << "the machine is too slow to measure the last volumes";
    ASSERT_TRUE(waitUntil([&] { return stoppedHost > 0; }, 20s));
    EXPECT_EQ(m.progress(), 0);
    ASSERT_TRUE(heard.recordFurther(1.0));
    const auto rec = heard.stop();

    // Every part of the microphone heard exactly once (a gap or a repeat would change the sum)
    // and nothing while paused.
    const auto microphone = rec.presence(880, 0.05);
    ASSERT_FALSE(microphone.empty());
    // (A sink's monitor may hear a few tens of milliseconds twice when a stream starts and the
    // sink rewinds to mix it in; a lost or repeated buffer or track is far more.)
    EXPECT_NEAR(double(microphone.size()) * 0.005, 8.0, 0.15) << "a gap or a repeat";
    const size_t pausedFrame = rec.indexAt(pausedHost);
    const size_t resumedFrame = rec.indexAt(resumedHost);
    // The pause is heard once the player's thread and the server have corked the stream (a
    // loaded machine takes tens of milliseconds), and the sink mixes a few milliseconds ahead
    // of playing, so the new start may be placed a little before the play.
    const auto paused
        = rec.samples(pausedFrame + size_t(0.2 * kRate), resumedFrame - size_t(0.05 * kRate));
    EXPECT_GT(paused.size(), size_t(0.5 * kRate));
    EXPECT_LT(peak(paused, 0, paused.size()), 0.01);

    // The levels of each stretch, found by what was heard: the microphone starts at 0 s, and
    // after the pause it ends at 8 s.
    const auto micEnd = rec.presence(880, 0.125);
    ASSERT_FALSE(micEnd.empty());
    const auto beforePause = [&](double from, double to) {
        return rec.samples(
            microphone.front() + size_t(from * kRate), microphone.front() + size_t(to * kRate));
    };
    const auto afterPause = [&](double from, double to) {
        return rec.samples(micEnd.back() - size_t((8.0 - from) * kRate),
            micEnd.back() - size_t((8.0 - to) * kRate));
    };
    const auto a = beforePause(0.3, 1.3);
    EXPECT_NEAR(level(a, 440), 0.25, 0.02);
    EXPECT_NEAR(level(a, 880), 0.125, 0.015);
    const auto b = beforePause(secondChange + 0.5, pausedAt - 0.15);
    EXPECT_LT(level(b, 440), 0.01);
    EXPECT_NEAR(level(b, 880), 0.25, 0.02);
    const auto c = afterPause(thirdChange + 0.5, fourthChange - 0.15);
    // Four times both tones would reach 2; what reaches the sink stays at full scale.
    EXPECT_LE(peak(c, 0, c.size()), 1.0) << "the mix is not limited to full scale";
    EXPECT_GT(peak(c, 0, c.size()), 0.95);
    const auto d = afterPause(fourthChange + 0.5, 7.9);
    EXPECT_NEAR(level(d, 440), 0.25, 0.02);
    EXPECT_NEAR(level(d, 880), 0.25, 0.02);

    // After the microphone the system track's last two seconds, then nothing; and the player
    // stops about half a second after the end.
    const auto system = rec.presence(440, 0.125);
    ASSERT_FALSE(system.empty());
    const auto last = std::count_if(
        system.begin(), system.end(), [&](size_t at) { return at > micEnd.back(); });
    EXPECT_NEAR(double(last) * 0.005, 2.0, 0.05);
    const auto after
        = rec.samples(system.back() + size_t(0.05 * kRate), system.back() + size_t(kRate));
    EXPECT_GT(after.size(), size_t(0.9 * kRate));
    EXPECT_LT(peak(after, 0, after.size()), 0.01) << "sound after the end";
    EXPECT_GT(stoppedHost - endHost, 0.35);
    EXPECT_LT(stoppedHost - endHost, 1.5);
}

TEST_F(AudioPlayerManagerTest, SeeksPlayFromTheirTimeAndAPausedSeekStaysPaused)
{
    if (!canPlay())
        GTEST_SKIP() << "no PulseAudio server with a sink of our own";
    AudioPlayerManager m;
    m.loadAudioFiles("m4a", *package, "aac", false);
    Recording heard(*sink);
    ASSERT_TRUE(heard.recordFurther(0.3));

    m.seek(5.0);
    EXPECT_NEAR(m.progress(), 0.5, 1e-9);
    EXPECT_FALSE(m.isPlaying());
    const size_t soughtFrame = heard.frames();
    ASSERT_TRUE(heard.recordFurther(0.6));
    EXPECT_NEAR(m.progress(), 0.5, 1e-9);
    const size_t playFrame = heard.frames();

    m.play();
    ASSERT_TRUE(waitUntil([&] { return position(m) >= 8.3; }, 20s));
    const double leftAt = position(m);
    m.seek(9.0); // while playing: goes on playing from there
    EXPECT_TRUE(m.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !m.isPlaying(); }, 20s));
    ASSERT_TRUE(heard.recordFurther(0.3));
    const auto rec = heard.stop();

    const auto quiet = rec.samples(soughtFrame, playFrame);
    EXPECT_LT(peak(quiet, 0, quiet.size()), 0.01) << "a paused seek started playing";
    const auto system = rec.presence(440, 0.125);
    const auto microphone = rec.presence(880, 0.125);
    ASSERT_FALSE(system.empty());
    ASSERT_FALSE(microphone.empty());
    // From 5 s the microphone (8 s long) is heard for 3 s.
    EXPECT_NEAR(double(microphone.size()) * 0.005, 3.0, 0.1);
    // Then the system track from 5 s to where the seek left it, and its last second.
    EXPECT_NEAR(double(system.size()) * 0.005, (leftAt - 5.0) + 1.0, 0.15);
}

TEST_F(AudioPlayerManagerTest, ThePositionFollowsWhatTheSinkReceives)
{
    if (!canPlay())
        GTEST_SKIP() << "no PulseAudio server with a sink of our own";
    // A system track whose tone falls silent for 50 ms every half second: each silence marks
    // a known time in what the sink received.
    qv::test::TempDir out;
    const auto ticks = out / "Ticks.qma";
    std::filesystem::create_directories(ticks);
    ASSERT_EQ(qv::test::runProgram(
                  { "ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                      "aevalsrc=exprs=0.25*sin(2*PI*440*t)*gte(mod(t\\,0.5)\\,0.05):s=48000:d=6",
                      "-af", "pan=stereo|c0=c0|c1=c0", "-c:a", "aac", "-b:a", "128k",
                      (ticks / "sys.m4a").string() })
                  .exitCode,
        0);
    ASSERT_TRUE(qv::test::makeSineTrack(ticks / "mic.m4a", { 880, 6, 0.125 }));
    AudioPlayerManager m;
    PositionLog log(m);
    m.loadAudioFiles("m4a", ticks, "aac", false);
    Recording heard(*sink);
    ASSERT_TRUE(heard.recordFurther(0.3));
    m.play();
    ASSERT_TRUE(waitUntil([&] { return !m.isPlaying(); }, 30s));
    const auto rec = heard.stop();

    // Where the tone falls silent after 0.45 s of it: 0.5 s, 1 s, … of the track. A shorter
    // stretch ends where the sink went without for a moment (a starved machine) and goes on.
    const auto tone = rec.presence(440, 0.125);
    ASSERT_FALSE(tone.empty());
    std::vector<double> errors;
    int mark = 0;
    double sounded = 0;
    for (size_t i = 1; i < tone.size(); ++i) {
        sounded += 0.005;
        if (tone[i] - tone[i - 1] <= 240 || sounded < 0.4)
            continue;
        sounded = 0;
        const double media = 0.5 * ++mark;
        if (media >= 1.0) // the start settles first
            errors.push_back(log.at(rec.hostAt(tone[i - 1])) - media);
    }
    ASSERT_GE(errors.size(), 8u) << "silences heard: " << mark;
    std::sort(errors.begin(), errors.end());
    const double median = errors[errors.size() / 2];
    EXPECT_LT(std::fabs(median), 0.05)
        << "the position strays from what the sink received by " << median << " s (from "
        << errors.front() << " to " << errors.back() << ")";
}

TEST_F(AudioPlayerManagerTest, ExportsTheMixWithEachEncoderAtTheSystemTracksLength)
{
    struct Case {
        const char* encoder;
        const char* file;
        const char* codec;
        float sysVol, micVol;
    };
    const Case cases[] = {
        { "aac", "mix.m4a", "aac", 1.0f, 0.5f },
        { "alac", "mix-alac.m4a", "alac", 1.0f, 0.5f },
        { "flac", "mix.flac", "flac", 1.0f, 0.5f },
        { "opus", "mix.opus", "opus", 1.0f, 0.5f },
        { "ALAC", "upper.m4a", "aac", 0.5f, 0.0f }, // names are exact: anything else is AAC
        { "aac", "loud.m4a", "aac", 4.0f, 4.0f },
    };
    qv::test::TempDir out;
    std::vector<std::string> written;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        AudioPlayerManager m;
        m.loadAudioFiles("m4a", *package, c.encoder, true);
        m.setSysVol(c.sysVol);
        m.setMicVol(c.micVol);
        const auto url = out / c.file;
        const auto outcome = exportAndWait(m, url);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.exportingAtStart);
        EXPECT_FALSE(outcome.exportingInCompletion);
        ASSERT_TRUE(
            outcome.result && std::holds_alternative<std::filesystem::path>(*outcome.result))
            << failureOf(outcome);
        EXPECT_EQ(std::get<std::filesystem::path>(*outcome.result), url);
        written.push_back(c.file);
        std::sort(written.begin(), written.end());
        EXPECT_EQ(filesIn(out.path()), written) << "something was left beside the export";

        const auto stream = audioStream(url);
        EXPECT_EQ(stream["codec_name"], c.codec);
        EXPECT_EQ(stream["sample_rate"], "48000");
        EXPECT_EQ(stream["channels"], 2);
        const auto samples = qv::test::decodeLeft(url);
        EXPECT_NEAR(double(samples.size()) / kRate, 10.0, 0.03);
        const auto second = size_t(kRate);
        if (c.sysVol == 4.0f) {
            // Both tones at four times would reach 2: the mix stays at full scale.
            EXPECT_LT(peak(samples, second, second), 1.1);
            EXPECT_GT(peak(samples, second, second), 0.9);
            continue;
        }
        EXPECT_NEAR(toneAmplitude(samples, 440, second, second), 0.25 * c.sysVol, 0.01);
        EXPECT_NEAR(toneAmplitude(samples, 880, second, second), 0.25 * c.micVol, 0.01);
        // The shorter microphone leaves the system track alone after 8 s.
        EXPECT_LT(toneAmplitude(samples, 880, size_t(8.3 * kRate), size_t(kRate)), 0.005);
        EXPECT_NEAR(
            toneAmplitude(samples, 440, size_t(8.3 * kRate), size_t(kRate)), 0.25 * c.sysVol, 0.01);
    }

    // A microphone longer than the system track is cut to the system track's length.
    const auto longer
        = qv::test::makePackage(out.path(), "Long Microphone", { 880, 3, 0.25 }, { 440, 5, 0.25 });
    ASSERT_FALSE(longer.empty());
    AudioPlayerManager m;
    m.loadAudioFiles("m4a", longer, "aac", false);
    const auto outcome = exportAndWait(m, out / "cut.m4a");
    ASSERT_TRUE(outcome.result && std::holds_alternative<std::filesystem::path>(*outcome.result))
        << failureOf(outcome);
    const auto samples = qv::test::decodeLeft(out / "cut.m4a");
    EXPECT_NEAR(double(samples.size()) / kRate, 3.0, 0.03);
    EXPECT_NEAR(toneAmplitude(samples, 440, size_t(2.2 * kRate), size_t(0.5 * kRate)), 0.25, 0.01);
}

TEST_F(AudioPlayerManagerTest, AFailedExportLeavesNothingAnOlderFileWholeAndThePlayerPlaying)
{
    // Nothing loaded.
    {
        AudioPlayerManager m;
        const auto outcome = exportAndWait(m, dir->path() / "nothing.m4a");
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.exportingAtStart);
        EXPECT_FALSE(outcome.exportingInCompletion);
        EXPECT_EQ(failureOf(outcome), "AudioPlayerManager -1 Audio files not loaded");
        EXPECT_FALSE(std::filesystem::exists(dir->path() / "nothing.m4a"));
    }

    qv::test::TempDir out;
    const auto older = out / "older.m4a";
    std::ofstream(older) << "an older export";
    const auto missing = out / "missing" / "mix.m4a";
    struct Case {
        const char* name;
        std::filesystem::path url;
        rlim_t sizeLimit; // 0: none
        const char* says;
    };
    const Case cases[] = {
        { "missing folder", missing, 0, "No such file or directory" },
        { "full disk", older, 64 * 1024, "File too large" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioPlayerManager m;
        m.loadAudioFiles("m4a", *package, "aac", false);
        std::optional<Recording> heard;
        if (canPlay()) {
            heard.emplace(*sink);
            m.play();
            ASSERT_TRUE(waitUntil([&] { return position(m) >= 0.3; }, 20s));
        }
        rlimit original {};
        ::getrlimit(RLIMIT_FSIZE, &original);
        if (c.sizeLimit) {
            rlimit small { c.sizeLimit, original.rlim_max };
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const auto outcome = exportAndWait(m, c.url);
        ::setrlimit(RLIMIT_FSIZE, &original);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.exportingInCompletion);
        const std::string failure = failureOf(outcome);
        EXPECT_NE(failure.find(c.says), std::string::npos) << failure;
        EXPECT_NE(failure.find(c.url.string()), std::string::npos) << failure;
        EXPECT_EQ(filesIn(out.path()), std::vector<std::string> { "older.m4a" });
        std::ifstream kept(older);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an older export");
        // The export stopped playback; the player plays again.
        EXPECT_FALSE(m.isPlaying());
        EXPECT_EQ(m.progress(), 0);
        if (!heard)
            continue;
        m.play();
        ASSERT_TRUE(waitUntil([&] { return position(m) >= 1.0; }, 20s));
        const size_t playing = heard->frames();
        ASSERT_TRUE(heard->recordFurther(0.5));
        const auto rec = heard->stop();
        // By its pieces that hold sound: a moment a starved machine left the sink without does
        // not count against the player.
        const auto after = rec.samples(playing, rec.left.size());
        EXPECT_NEAR(level(after, 440), 0.25, 0.03);
    }
}

TEST_F(AudioPlayerManagerTest, PlaysAndExportsAPackageTheAudioOnlyRecorderMade)
{
    if (!canPlay())
        GTEST_SKIP() << "no PulseAudio server with a sink of our own";
    qv::test::PulseTestSource microphone("audioplayermic", 660);
    ASSERT_TRUE(microphone.isLoaded());
    qv::test::TempDir out;
    ASSERT_EQ(qv::test::runProgram({ "ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                       "sine=frequency=330:sample_rate=48000:duration=6", "-af",
                                       "volume=2", "-ac", "2", (out / "system.wav").string() })
                  .exitCode,
        0);

    RecordingConfiguration config(RecordingMode::systemAudio(), out.path());
    config.recordSystemAudio = true;
    config.recordMicrophone = true;
    config.separateAudioTracks = true;
    AudioOnlyRecorder recorder(config);
    recorder.prepareRecording();
    recorder.startRecording();
    ASSERT_TRUE(recorder.packageURL());
    std::atomic<int64_t> micFrames { 0 };
    AudioSourceCapture system(AudioSourceCapture::Target::named(sink->monitor()));
    std::atomic<int64_t> systemFrames { 0 };
    system.setBufferHandler([&](const platform::SampleBufferRef& b) {
        recorder.appendSystemAudioBuffer(b->pcm());
        systemFrames += b->sampleCount();
    });
    AudioSourceCapture mic(AudioSourceCapture::Target::named(microphone.name()));
    std::once_flag session;
    mic.setBufferHandler([&](const platform::SampleBufferRef& b) {
        std::call_once(session, [&] { recorder.startSession(b->presentationTime()); });
        recorder.appendMicrophoneBuffer(b);
        micFrames += b->sampleCount();
    });
    // The system audio is what the sink plays: a tone from paplay.
    QProcess player;
    player.start(QStringLiteral("paplay"),
        { QStringLiteral("--device=") + QString::fromStdString(sink->name()),
            QString::fromStdString((out / "system.wav").string()) });
    system.start();
    mic.start();
    // The monitor runs in real time; the sine source may deliver ahead in bursts.
    ASSERT_TRUE(waitUntil(
        [&] { return systemFrames.load() >= int64_t(2 * kRate) && micFrames.load() > 0; }, 20s));
    system.stop();
    mic.stop();
    player.kill();
    player.waitForFinished();
    std::optional<AudioOnlyRecorder::FinishResult> finished;
    recorder.finishRecording([&](AudioOnlyRecorder::FinishResult r) { finished = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }, 30s));
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(*finished));
    const auto package = std::get<std::filesystem::path>(*finished);

    std::ifstream infoFile(package / "info.json");
    const auto info
        = AudioPackageInfo::decode(std::string(std::istreambuf_iterator<char>(infoFile), {}));
    AudioPlayerManager m;
    m.loadAudioFiles(info.format, package, info.encoder, info.exportMP3);
    ASSERT_TRUE(m.hasTracks());
    const double systemLength
        = std::stod(audioStream(package / "sys.m4a")["duration"].get<std::string>());
    EXPECT_NEAR(m.audioLength(), systemLength, 0.01);
    EXPECT_GT(m.audioLength(), 1.5);

    const auto outcome = exportAndWait(m, out / "recorded.m4a");
    ASSERT_TRUE(outcome.result && std::holds_alternative<std::filesystem::path>(*outcome.result))
        << failureOf(outcome);
    const auto samples = qv::test::decodeLeft(out / "recorded.m4a");
    EXPECT_NEAR(double(samples.size()) / kRate, systemLength, 0.03);
    const size_t middle = samples.size() / 2;
    EXPECT_GT(toneAmplitude(samples, 660, middle - 12000, 24000), 0.1) << "the microphone";
    EXPECT_GT(toneAmplitude(samples, 330, middle - 12000, 24000), 0.1) << "the system audio";
}

TEST_F(AudioPlayerManagerTest, WithoutASoundServerItSaysSoAndKeepsTimeByItself)
{
    const char* server = std::getenv("PULSE_SERVER");
    const std::string previous = server ? server : "";
    ::setenv("PULSE_SERVER", "unix:/nonexistent/qv-no-server", 1);
    const auto restore = qScopeGuard([&] {
        if (previous.empty())
            ::unsetenv("PULSE_SERVER");
        else
            ::setenv("PULSE_SERVER", previous.c_str(), 1);
    });
    qv::test::TempDir out;
    const auto shortPackage
        = qv::test::makePackage(out.path(), "Short", { 440, 2, 0.25 }, { 880, 2, 0.25 });
    ASSERT_FALSE(shortPackage.empty());

    testing::internal::CaptureStdout();
    AudioPlayerManager m;
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Audio engine start error: ", 0), 0u) << printed;
    m.loadAudioFiles("m4a", shortPackage, "aac", false);
    ASSERT_TRUE(m.hasTracks());
    QElapsedTimer wall;
    wall.start();
    m.play();
    ASSERT_TRUE(waitUntil([&] { return m.progress() >= 0.999; }, 20s));
    EXPECT_GE(wall.elapsed(), 1900) << "the clock ran faster than time";
    ASSERT_TRUE(waitUntil([&] { return !m.isPlaying(); }, 20s));
    EXPECT_EQ(m.progress(), 0);
}

} // namespace

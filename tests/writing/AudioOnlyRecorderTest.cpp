// The audio-only recorder writing real files: the package with its two tracks and
// "info.json", the single file, and what finishing reports.

#include "writing/AudioOnlyRecorder.h"

#include "TestSupport.h"
#include "model/AudioPackageInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <future>
#include <sstream>

using namespace qv;
using platform::MediaTime;
using json = nlohmann::json;

namespace {

// A stereo sine at 48 kHz; the default 4800 frames last 0.1 s, which is why the tests step `t` by
// 0.1. Since `t` feeds the phase, the buffer for 0.1 starts exactly where the one for 0 ended, and
// the joined track has no clicks.
platform::AudioPCMBufferRef pcm(double frequency, double t, int frames = 4800)
{
    auto b = std::make_shared<platform::AudioPCMBuffer>(48000, 2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            b->channel(c)[i] = 0.3f * std::sin(2 * M_PI * frequency * (t + i / 48000.0));
    return b;
}

// The microphone side carries a timestamp with its samples, while system audio is handed over as
// bare PCM; the tests can therefore put the microphone on a time base of its own.
platform::SampleBufferRef micBuffer(double t)
{
    return platform::SampleBuffer::audio(pcm(660, t), MediaTime::fromSeconds(t));
}

RecordingConfiguration config(const std::filesystem::path& dir, bool mic, bool separate)
{
    RecordingConfiguration c(RecordingMode::systemAudio(), dir);
    c.recordSystemAudio = true;
    c.recordMicrophone = mic;
    c.microphoneDevice = "default";
    c.separateAudioTracks = separate;
    return c;
}

AudioOnlyRecorder::FinishResult finish(AudioOnlyRecorder& r)
{
    // std::promise can only be moved, so a shared_ptr is what keeps the callback copyable.
    auto promise = std::make_shared<std::promise<AudioOnlyRecorder::FinishResult>>();
    int calls = 0;
    r.finishRecording([promise, &calls](AudioOnlyRecorder::FinishResult result) {
        ++calls;
        promise->set_value(std::move(result));
    });
    // Blocks until the callback has run. The counter is raised before set_value, so its new value
    // is visible once get() returns.
    auto result = promise->get_future().get();
    EXPECT_EQ(calls, 1);
    return result;
}

// Gives a null json when the probe printed nothing or found no audio stream; callers test for that
// before reading fields.
json audioStream(const std::filesystem::path& file)
{
    auto text = qv::test::probeJson(file);
    if (text.empty())
        return json();
    const json parsed = json::parse(text);
    for (const auto& s : parsed["streams"])
        if (s["codec_type"] == "audio")
            return s;
    return json();
}

double duration(const json& stream)
{
    return std::stod(stream["duration"].get<std::string>());
}

} // namespace

TEST(AudioOnlyRecorder, PackageHoldsBothTracksAndInfoAndIsNeverReused)
{
    qv::test::TempDir dir;
    AudioOnlyRecorder r(config(dir.path(), true, true));
    r.prepareRecording();
    ASSERT_TRUE(r.packageURL());
    const auto package = *r.packageURL();
    EXPECT_EQ(package.parent_path(), dir.path());
    EXPECT_EQ(package.extension(), ".qma");
    EXPECT_EQ(package.filename().string().rfind("Audio Recording ", 0), 0u);
    // The info file is read before startRecording, so preparing alone must already have written
    // it, with the default values.
    std::ifstream infoFile(package / "info.json");
    std::stringstream info;
    info << infoFile.rdbuf();
    EXPECT_EQ(AudioPackageInfo::decode(info.str()), AudioPackageInfo {});

    // A second recording in the same second gets a folder of its own.
    AudioOnlyRecorder second(config(dir.path(), true, true));
    second.prepareRecording();
    EXPECT_NE(*second.packageURL(), package);

    r.startRecording();
    // Ten buffers of 0.1 s make 1.0 s on each track. The microphone's times start at 12.5 s, yet
    // its track must come out 1 s long as well, so that starting point must not end up in the
    // length.
    for (int i = 0; i < 10; ++i) {
        r.appendSystemAudioBuffer(pcm(440, i * 0.1));
        r.appendMicrophoneBuffer(micBuffer(12.5 + i * 0.1));
    }
    auto result = finish(r);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result));
    EXPECT_EQ(std::get<std::filesystem::path>(result), package);
    for (const char* name : { "sys.m4a", "mic.m4a" }) {
        SCOPED_TRACE(name);
        auto stream = audioStream(package / name);
        ASSERT_FALSE(stream.is_null());
        EXPECT_EQ(stream["codec_name"], "aac");
        EXPECT_EQ(stream["sample_rate"], "48000");
        EXPECT_EQ(stream["channels"], 2);
        // The tolerance leaves room for AAC's whole packets: 1024 samples, about 21 ms at 48 kHz.
        EXPECT_NEAR(duration(stream), 1.0, 0.05);
    }
    r.appendSystemAudioBuffer(pcm(440, 2)); // after the finish: no effect, no error
    // The second recorder was prepared but not started; it is only wound down here and its result
    // is not looked at.
    finish(second);
}

TEST(AudioOnlyRecorder, SingleFileHoldsTheMicrophoneWhenItIsOnElseTheSystemAudio)
{
    for (bool mic : { true, false }) {
        SCOPED_TRACE(mic ? "microphone" : "system audio");
        qv::test::TempDir dir;
        AudioOnlyRecorder r(config(dir.path(), mic, false));
        r.prepareRecording();
        // With one output file there is no package folder, so the URL stays empty even after
        // preparation.
        EXPECT_FALSE(r.packageURL());
        r.startRecording();
        // 0.5 s of system audio, 1 s of microphone: the file's length tells which it holds.
        for (int i = 0; i < 5; ++i)
            r.appendSystemAudioBuffer(pcm(440, i * 0.1));
        // These buffers are appended in the system-audio case too, where the recorder must ignore
        // them: the file then has to last 0.5 s, not 1 s.
        for (int i = 0; i < 10; ++i)
            r.appendMicrophoneBuffer(micBuffer(3 + i * 0.1));
        auto result = finish(r);
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result));
        const auto file = std::get<std::filesystem::path>(result);
        EXPECT_EQ(file.parent_path(), dir.path());
        EXPECT_EQ(file.extension(), ".m4a");
        EXPECT_NEAR(duration(audioStream(file)), mic ? 1.0 : 0.5, 0.05);
    }
}

TEST(AudioOnlyRecorder, FinishingWithoutPreparationFailsWithCodeMinus3)
{
    // prepareRecording is left out on purpose. The error has to arrive through the same callback
    // as a result would, otherwise finish() would wait forever on its future.
    qv::test::TempDir dir;
    AudioOnlyRecorder r(config(dir.path(), true, true));
    auto result = finish(r);
    ASSERT_TRUE(std::holds_alternative<RecordingError>(result));
    EXPECT_EQ(std::get<RecordingError>(result).errorDescription(),
        "Failed to write recording file: The operation couldn’t be completed. "
        "(AudioOnlyRecorder error -3.)");
}

TEST(AudioOnlyRecorder, DateTextHasNoSlashesOrColons)
{
    const QDateTime moment(QDate(2026, 12, 12), QTime(8, 36, 40));
    // Only separators that trouble a file name change: the colons of 08:36:40 become dots, while
    // the German date keeps the dots it has.
    EXPECT_EQ(AudioOnlyRecorder::dateText(moment, QLocale(QLocale::German, QLocale::Germany)),
        "12.12.26 08.36.40");
    const std::string us
        = AudioOnlyRecorder::dateText(moment, QLocale(QLocale::English, QLocale::UnitedStates));
    // The American text is checked in pieces, so the test does not depend on what stands around
    // the time, such as a day-period marker. The slashes of the date turn into hyphens here.
    EXPECT_EQ(us.rfind("12-12-26", 0), 0u) << us;
    EXPECT_NE(us.find("8.36.40"), std::string::npos) << us;
    EXPECT_EQ(us.find_first_of("/:"), std::string::npos) << us;
}

TEST(AudioOnlyRecorder, AudioSettingsFollowTheEncoderName)
{
    struct Case {
        std::string name;
        platform::AudioCodecType codec;
        int64_t bitRate;
    };
    // A name that matches no known codec falls back to AAC at 128000, as "ALAC" shows. The
    // lossless codecs carry a bit rate of 0, since their size follows from the sound.
    const Case cases[] = {
        { "aac", platform::AudioCodecType::aac, 128000 },
        { "ALAC", platform::AudioCodecType::aac, 128000 }, // names are case-sensitive
        { "alac", platform::AudioCodecType::alac, 0 },
        { "flac", platform::AudioCodecType::flac, 0 },
        { "opus", platform::AudioCodecType::opus, 96000 },
    };
    for (const auto& c : cases) {
        const auto s = AudioOnlyRecorder::createAudioSettings(c.name);
        EXPECT_EQ(s.codec, c.codec) << c.name;
        EXPECT_EQ(s.bitRate, c.bitRate) << c.name;
        EXPECT_EQ(s.sampleRate, 48000);
        EXPECT_EQ(s.channelCount, 2);
    }
}

// The platform movie writer against real FFmpeg: what it writes is decoded with ffprobe.

#include "platform/AssetWriter.h"
#include "platform/EncoderProbe.h"
#include "platform/PixelBuffer.h"
#include "platform/SampleBuffer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qv::platform;
using json = nlohmann::json;

namespace {

MediaTime seconds(double s)
{
    return MediaTime::fromSeconds(s);
}

SampleBufferRef frame(int w, int h, int index, double t, int fps)
{
    auto pixels = std::make_shared<PixelBuffer>(w, h);
    pixels->fill(static_cast<uint8_t>(index * 7), 128, static_cast<uint8_t>(255 - index * 3));
    return SampleBuffer::video(pixels, seconds(t), MediaTime(1, fps));
}

SampleBufferRef tone(double t, int frames, int rate = 48000, int channels = 2)
{
    auto pcm = std::make_shared<AudioPCMBuffer>(rate, channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            pcm->channel(c)[i] = 0.2f * std::sin(2 * M_PI * 440 * (t + double(i) / rate));
    return SampleBuffer::audio(pcm, seconds(t));
}

// Appends, waiting while the input's queue is full (a test feeds faster than real time).
void feed(AssetWriter& w, int input, SampleBufferRef b)
{
    for (int i = 0; i < 5000 && !w.isReadyForMoreMediaData(input); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(w.append(input, std::move(b)));
}

json probe(const std::filesystem::path& file, bool count = true)
{
    auto text = qv::test::probeJson(file, count);
    return text.empty() ? json() : json::parse(text);
}

json streamOf(const json& j, const std::string& type, int nth = 0)
{
    for (const auto& s : j["streams"])
        if (s["codec_type"] == type && nth-- == 0)
            return s;
    return json();
}

} // namespace

TEST(AssetWriter, QuickTimeRefusesOpusAndFlacAsCannotAddInput)
{
    qv::test::TempDir dir;
    AssetWriter mov(dir / "a.mov", ContainerType::QuickTime);
    for (auto codec : {AudioCodecType::Opus, AudioCodecType::FLAC}) {
        AudioTrackSettings settings;
        settings.codec = codec;
        EXPECT_FALSE(mov.canAddAudioInput(settings));
        try {
            mov.addAudioInput(settings);
            ADD_FAILURE() << "QuickTime took the codec";
        } catch (const AssetWriterError& e) {
            EXPECT_EQ(e.code(), AssetWriterError::Code::CannotAddInput);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "a.mov")); // nothing created before writing
}

TEST(AssetWriter, WritesEachCodecIntoEachContainerWithBt709Tags)
{
    struct Case {
        ContainerType container;
        VideoCodecType video;
        AudioCodecType audio;
        const char* videoName;
        const char* audioName;
        const char* pixFmt;
    };
    const Case cases[] = {
        {ContainerType::QuickTime, VideoCodecType::H264, AudioCodecType::AAC, "h264", "aac",
         "yuv420p"},
        {ContainerType::MPEG4, VideoCodecType::HEVC, AudioCodecType::AAC, "hevc", "aac",
         "yuv420p"},
        {ContainerType::QuickTime, VideoCodecType::ProRes4444, AudioCodecType::ALAC, "prores",
         "alac", "yuva444p12le"},
        {ContainerType::MPEG4, VideoCodecType::H264, AudioCodecType::FLAC, "h264", "flac",
         "yuv420p"},
        {ContainerType::MPEG4, VideoCodecType::H264, AudioCodecType::Opus, "h264", "opus",
         "yuv420p"},
    };
    qv::test::TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.videoName) + "/" + c.audioName);
        const auto path = dir / ("movie" + std::to_string(n++)
                                 + (c.container == ContainerType::MPEG4 ? ".mp4" : ".mov"));
        AssetWriter w(path, c.container);
        VideoTrackSettings vs;
        vs.width = 320;
        vs.height = 240;
        vs.frameRate = 30;
        vs.codec = c.video;
        vs.averageBitRate = 1'215'000;
        AudioTrackSettings as;
        as.codec = c.audio;
        ASSERT_TRUE(w.canAddAudioInput(as));
        const int v = w.addVideoInput(vs);
        const int a = w.addAudioInput(as);
        ASSERT_TRUE(w.startWriting());
        const double t0 = 1000.0;
        w.startSession(seconds(t0));
        for (int i = 0; i < 30; ++i)
            feed(w, v, frame(320, 240, i, t0 + i / 30.0, 30));
        for (int i = 0; i < 50; ++i)
            feed(w, a, tone(t0 + i * 0.02, 960));
        ASSERT_TRUE(w.finishWriting()) << w.error()->what();
        EXPECT_EQ(w.status(), AssetWriter::Status::Completed);

        auto j = probe(path);
        auto video = streamOf(j, "video");
        auto audio = streamOf(j, "audio");
        EXPECT_EQ(video["codec_name"], c.videoName);
        EXPECT_EQ(video["width"], 320);
        EXPECT_EQ(video["height"], 240);
        EXPECT_EQ(video["nb_read_frames"], "30");
        EXPECT_EQ(video["color_space"], "bt709");
        EXPECT_EQ(video["color_primaries"], "bt709");
        EXPECT_EQ(video["color_transfer"], "bt709");
        if (c.video != VideoCodecType::ProRes4444) {
            EXPECT_EQ(video["color_range"], "tv");
        }
        EXPECT_EQ(audio["codec_name"], c.audioName);
        EXPECT_EQ(audio["channels"], 2);
        EXPECT_NEAR(std::stod(video["duration"].get<std::string>()), 1.0, 0.05);
        EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), 1.0, 0.08);
        // Ordinary movie at the end, not a fragmented one.
        EXPECT_EQ(j["format"]["format_name"].get<std::string>().find("mov"), 0u);
    }
}

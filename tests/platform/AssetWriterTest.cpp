// The platform movie writer against real FFmpeg: what it writes is decoded with ffprobe.

#include "platform/AssetWriter.h"
#include "platform/EncoderProbe.h"
#include "platform/PixelBuffer.h"
#include "platform/SampleBuffer.h"
#include "TestSupport.h"

#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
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

// A frame of one colour that changes with the index, so neighbouring pictures differ. The casts
// wrap modulo 256 (index 37 gives 259, stored as 3), which lets an endless loop keep counting. The
// fill arguments are in the order blue, green, red.
SampleBufferRef frame(int w, int h, int index, double t, int fps)
{
    auto pixels = std::make_shared<PixelBuffer>(w, h);
    pixels->fill(static_cast<uint8_t>(index * 7), 128, static_cast<uint8_t>(255 - index * 3));
    return SampleBuffer::video(pixels, seconds(t), MediaTime(1, fps));
}

SampleBufferRef tone(double t, int frames, int rate = 48000, int channels = 2)
{
    auto pcm = std::make_shared<AudioPCMBuffer>(rate, channels, frames);
    // The phase comes from the absolute time t + i / rate, so buffers stamped back to back join
    // without a jump in the wave. The frame count is per channel, and the channels carry the same
    // samples.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            pcm->channel(c)[i] = 0.2f * std::sin(2 * M_PI * 440 * (t + double(i) / rate));
    return SampleBuffer::audio(pcm, seconds(t));
}

// Appends, waiting while the input's queue is full (a test feeds faster than real time).
void feed(AssetWriter& w, int input, SampleBufferRef b)
{
    // Waits at least 5000 times 1 ms before giving up; after that the append below decides whether
    // the test fails.
    for (int i = 0; i < 5000 && !w.isReadyForMoreMediaData(input); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A fatal gtest assertion leaves only the current function, so after a failure here the
    // calling test still goes on.
    ASSERT_TRUE(w.append(input, std::move(b)));
}

json probe(const std::filesystem::path& file, bool count = true)
{
    auto text = qv::test::probeJson(file, count);
    // Parsing empty text would throw, so a probe without output yields a null value instead.
    return text.empty() ? json() : json::parse(text);
}

json streamOf(const json& j, const std::string& type, int nth = 0)
{
    // The && short-circuits, so nth counts down only on streams of the wanted type: with nth = 1
    // the first match is passed over and the second returned. Too few matches give a null value.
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
        // The query and the call must agree: what canAddAudioInput denies, addAudioInput refuses
        // by throwing.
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
        // Each case gets its own file name, because the writer will not start on a path that
        // already exists.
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
        // Stamps begin at 1000 s, yet the durations checked below are about 1 s, so the session
        // start must not end up as a long lead-in.
        const double t0 = 1000.0;
        w.startSession(seconds(t0));
        // The whole second of video is queued before any audio, so the writer has to cope with one
        // input running far ahead of the other. Both tracks last 1 s: 30 frames of 1/30 s, and 50
        // blocks of 960 / 48000 = 0.02 s.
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
        // ffprobe prints this count as a JSON string, hence the comparison with text.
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
        // Audio gets the wider margin because block-based codecs can round the track up: one AAC
        // frame of 1024 samples is about 21 ms at 48 kHz.
        EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), 1.0, 0.08);
        // Ordinary movie at the end, not a fragmented one.
        EXPECT_EQ(j["format"]["format_name"].get<std::string>().find("mov"), 0u);
    }
}

TEST(AssetWriter, AKilledWriterLeavesAMovieThatDecodesUpToAboutASecondBeforeTheKill)
{
    qv::test::TempDir dir;
    const auto path = dir / "killed.mp4";
    // The fork comes before this test creates a writer, because only the forking thread lives on
    // in the child; threads of a writer made earlier would be missing there.
    const pid_t child = ::fork();
    // The child never leaves this block. SIGKILL cannot be caught, so neither finishWriting nor
    // the destructor runs, and the file stays as the last completed write left it.
    if (child == 0) {
        AssetWriter w(path, ContainerType::MPEG4);
        VideoTrackSettings vs;
        vs.width = 320;
        vs.height = 240;
        vs.frameRate = 30;
        const int v = w.addVideoInput(vs);
        const int a = w.addAudioInput(AudioTrackSettings{});
        w.startWriting();
        w.startSession(seconds(0));
        // Real-time pace, as a capture would feed it, until the parent kills us.
        for (int i = 0;; ++i) {
            w.append(v, frame(320, 240, i, i / 30.0, 30));
            // 1600 samples at 48 kHz last 1/30 s, the same as one video frame, so the tracks
            // advance together.
            w.append(a, tone(i / 30.0, 1600));
            std::this_thread::sleep_for(std::chrono::microseconds(33333));
        }
    }
    // At most about 105 frames fit into 3.5 s. The 60 demanded below are 2 s of video, which
    // leaves 1.5 s for encoder start-up and the fragment lost with the kill.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    ::kill(child, SIGKILL);
    // Waiting reaps the child and ensures it is gone before the file is probed.
    int status = 0;
    ::waitpid(child, &status, 0);
    auto j = probe(path);
    auto video = streamOf(j, "video");
    auto audio = streamOf(j, "audio");
    ASSERT_FALSE(video.is_null()) << "nothing decodable after the kill";
    EXPECT_EQ(video["codec_name"], "h264");
    // About 3.5 s were fed; all but the last (unfinished) fragment must be there.
    EXPECT_GE(std::stoi(video["nb_read_frames"].get<std::string>()), 60);
    EXPECT_EQ(audio["codec_name"], "aac");
}

TEST(AssetWriter, ScalesFramesOfAnotherSizeAndDropsWhatPrecedesTheSession)
{
    qv::test::TempDir dir;
    const auto path = dir / "resized.mov";
    AssetWriter w(path, ContainerType::QuickTime);
    VideoTrackSettings vs;
    vs.width = 320;
    vs.height = 240;
    const int v = w.addVideoInput(vs);
    ASSERT_TRUE(w.startWriting());
    EXPECT_FALSE(w.append(v, frame(320, 240, 0, 9.5, 30))); // no session yet
    w.startSession(seconds(10));
    // Unlike the append before the session, this one must return true, as feed asserts: an early
    // frame is accepted and silently left out. Were it written, the count at the end would be 31
    // instead of 30.
    feed(w, v, frame(320, 240, 0, 9.9, 30)); // before the session start: dropped
    for (int i = 0; i < 10; ++i)
        feed(w, v, frame(320, 240, i, 10 + i / 30.0, 30));
    // These sizes and the smaller ones below have odd sides, which do not divide into the 2x2
    // blocks of 4:2:0 chroma, and other proportions than the track. The movie must still keep its
    // configured 320x240.
    for (int i = 10; i < 20; ++i) // a window grown mid-recording
        feed(w, v, frame(417, 301, i, 10 + i / 30.0, 30));
    for (int i = 20; i < 30; ++i)
        feed(w, v, frame(161, 99, i, 10 + i / 30.0, 30));
    ASSERT_TRUE(w.finishWriting());
    auto video = streamOf(probe(path), "video");
    EXPECT_EQ(video["width"], 320);
    EXPECT_EQ(video["height"], 240);
    EXPECT_EQ(video["nb_read_frames"], "30");
}

TEST(AssetWriter, OnePixelColourStripesDecodeToTheirAverageChroma)
{
    // 1080p: the converter cuts it into bands on threads.
    constexpr int w = 1920, h = 1080;
    qv::test::TempDir dir;
    const auto path = dir / "stripes.mov";
    AssetWriter writer(path, ContainerType::QuickTime);
    VideoTrackSettings vs;
    vs.width = w;
    vs.height = h;
    vs.averageBitRate = 20'000'000;
    const int v = writer.addVideoInput(vs);
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(seconds(0));
    auto red = std::make_shared<PixelBuffer>(w, h);
    red->fill(0, 0, 255);
    auto blue = std::make_shared<PixelBuffer>(w, h);
    blue->fill(255, 0, 0);
    // Red and blue rows alternate (coloured text is that thin): every chroma sample covers one
    // row of each, so point-sampled chroma would come out red or blue.
    auto stripes = std::make_shared<PixelBuffer>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = stripes->row(y) + 4 * x;
            // Bytes are blue, green, red, alpha: even rows are red and odd rows blue.
            p[0] = y % 2 ? 255 : 0;
            p[1] = 0;
            p[2] = y % 2 ? 0 : 255;
            p[3] = 255;
        }
    // The plain red and blue pictures serve as references. The stripes are compared with the mean
    // of what those two decode to, so no colour matrix values need to be written into the test.
    const PixelBufferRef pictures[] = {red, blue, stripes};
    for (int i = 0; i < 3; ++i)
        feed(writer, v, SampleBuffer::video(pictures[i], seconds(i / 30.0), MediaTime(1, 30)));
    ASSERT_TRUE(writer.finishWriting());

    const auto decoded = qv::test::runProgram({"ffmpeg", "-v", "error", "-i", path.string(),
                                               "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
    // In 4:2:0 each chroma plane has half the width and half the height: 2073600 luma bytes and
    // twice 518400 chroma bytes, 3110400 per picture.
    const size_t lumaBytes = size_t{w} * h, chromaBytes = lumaBytes / 4;
    // Must stop the test on a mismatch, since the lambda below indexes the raw output without
    // bounds checks.
    ASSERT_EQ(decoded.output.size(), 3 * (lumaBytes + 2 * chromaBytes));
    // Mean Cb and Cr of each decoded picture, away from the edges.
    auto chroma = [&](int frame) {
        // Skips the preceding pictures and this picture's luma. Cb comes first and Cr follows
        // chromaBytes later, so c selects the plane.
        const auto* planes = reinterpret_cast<const uint8_t*>(decoded.output.data())
                             + frame * (lumaBytes + 2 * chromaBytes) + lumaBytes;
        double sums[2] = {0, 0};
        int count = 0;
        for (int y = 16; y < h / 2 - 16; ++y)
            for (int x = 16; x < w / 2 - 16; ++x, ++count)
                for (int c = 0; c < 2; ++c)
                    sums[c] += planes[c * chromaBytes + size_t(y) * (w / 2) + x];
        return std::pair{sums[0] / count, sums[1] / count};
    };
    const auto [redCb, redCr] = chroma(0);
    const auto [blueCb, blueCr] = chroma(1);
    const auto [cb, cr] = chroma(2);
    // If the references lay close together, chroma taken from a single row would pass as the
    // average too. With a gap above 100, such a Cb would miss the mean by more than 50, far
    // outside the tolerance of 3.
    ASSERT_GT(blueCb - redCb, 100); // the two really differ
    EXPECT_NEAR(cb, (redCb + blueCb) / 2, 3);
    EXPECT_NEAR(cr, (redCr + blueCr) / 2, 3);
}

TEST(AssetWriter, BoundsEachQueueInBytesAndLogsRefusalsAtTheFinish)
{
    // Qt takes the handler as a plain function pointer, so the lambda cannot capture and needs a
    // static list. The list outlives the test body, hence the clear for repeated runs in one
    // process.
    static QStringList warnings;
    warnings.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                warnings << text;
        });
    qv::test::TempDir dir;
    const auto path = dir / "large.mov";
    AssetWriter writer(path, ContainerType::QuickTime);
    VideoTrackSettings vs;
    vs.width = 3840;
    vs.height = 2160;
    const int v = writer.addVideoInput(vs);
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(seconds(0));
    // 33 MB frames appended as fast as possible: a 4K frame takes the writer milliseconds, an
    // append microseconds, so the queue fills up on bytes long before its twelve buffers.
    auto pixels = std::make_shared<PixelBuffer>(3840, 2160);
    pixels->fill(40, 80, 120);
    int taken = 0;
    // The loop ends at the first refusal, so taken counts only accepted frames and exactly one
    // refusal is on record. The samples share one pixel buffer, so the loop spends no time filling
    // new ones.
    while (writer.append(v, SampleBuffer::video(pixels, seconds(taken / 30.0))))
        ++taken;
    // A single frame of 3840 * 2160 * 4 = 33177600 bytes must still be accepted, or large pictures
    // could never be recorded.
    EXPECT_GE(taken, 1);
    EXPECT_LT(taken, 12);
    EXPECT_EQ(writer.refusedBufferCount(), 1u);
    // The refusals are logged during this call, so the handler may be restored only after it.
    ASSERT_TRUE(writer.finishWriting());
    qInstallMessageHandler(previous);
    // What append accepted must reach the file: a refusal costs the refused frame and none of the
    // queued ones.
    EXPECT_EQ(streamOf(probe(path), "video")["nb_read_frames"], std::to_string(taken));
    EXPECT_EQ(warnings.filter("refused 1 buffers").size(), 1) << warnings.join("\n").toStdString();
}

TEST(AssetWriter, CreatesExclusivelyAndCancelRemovesOnlyItsOwnFile)
{
    qv::test::TempDir dir;
    const auto path = dir / "mine.mov";
    {
        // The scope destroys the failed writer before its path is freed and used again below.
        AssetWriter w(path, ContainerType::QuickTime);
        w.addAudioInput(AudioTrackSettings{});
        // Someone takes the name between configuration and start: not overwritten.
        { std::ofstream(path) << "theirs"; }
        EXPECT_FALSE(w.startWriting());
        EXPECT_EQ(w.status(), AssetWriter::Status::Failed);
        ASSERT_TRUE(w.error());
        EXPECT_EQ(w.error()->code(), AssetWriterError::Code::FileExists);
        EXPECT_NE(std::string(w.error()->what()).find(path.string()), std::string::npos);
        // Cancelling after a failed start must not delete the file, because this writer did not
        // create it.
        w.cancelWriting();
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    std::filesystem::remove(path);
    AssetWriter w(path, ContainerType::QuickTime);
    w.addAudioInput(AudioTrackSettings{});
    ASSERT_TRUE(w.startWriting());
    // The file appears with startWriting, and from then on it belongs to this writer, so the
    // cancel below removes it.
    EXPECT_TRUE(std::filesystem::exists(path));
    w.cancelWriting();
    EXPECT_EQ(w.status(), AssetWriter::Status::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(EncoderProbe, FallsBackToSoftwareWithoutVaapiAndAnswersForTheRealEncoder)
{
    VideoTrackSettings h264;
    h264.width = 1920;
    h264.height = 1080;
    h264.frameRate = 60;
    // A node path that does not exist keeps the result independent of the graphics hardware of the
    // test machine.
    const std::vector<std::filesystem::path> noNodes = {"/nonexistent/renderD128"};
    auto choice = EncoderProbe::chooseVideoEncoder(h264, noNodes);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->encoderName, "libx264");
    EXPECT_FALSE(choice->renderNode);
    EXPECT_TRUE(EncoderProbe::canEncode(VideoCodecType::H264, 1920, 1080, 60, noNodes));
    EXPECT_TRUE(EncoderProbe::canEncode(VideoCodecType::HEVC, 640, 480, 30, noNodes));
    // A zero width is answered with false rather than an exception.
    EXPECT_FALSE(EncoderProbe::canEncode(VideoCodecType::H264, 0, 1080, 60, noNodes));
    // libx264 stops at level 6.2 sizes; a probe must say no, not crash.
    EXPECT_FALSE(EncoderProbe::canEncode(VideoCodecType::H264, 40000, 40000, 60, noNodes));
    // Whether such an encoder exists depends on the installed FFmpeg, so the two answers are
    // compared with each other instead of with a fixed value.
    EXPECT_EQ(EncoderProbe::hasHEVCWithAlphaEncoder(),
              EncoderProbe::chooseVideoEncoder({.codec = VideoCodecType::HEVCWithAlpha}).has_value());
}

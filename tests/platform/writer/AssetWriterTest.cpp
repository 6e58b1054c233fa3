// The platform movie writer against real FFmpeg: what it writes is decoded with ffprobe.

#include "platform/writer/AssetWriter.h"
#include "AudioTestSignals.h"
#include "MovieFixtures.h"
#include "MovieProbe.h"
#include "TestSupport.h"
#include "platform/core/PixelBuffer.h"
#include "platform/core/PixelBufferPool.h"
#include "platform/core/SampleBuffer.h"
#include "platform/writer/EncoderProbe.h"
#include "platform/writer/YuvFrameConverter.h"

#include <QtGlobal>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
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
    qv::test::waitUntil([&] { return w.isReadyForMoreMediaData(input); }, std::chrono::seconds(5));
    ASSERT_TRUE(w.append(input, std::move(b)));
}

// Frames counted: the tests check them.
json probe(const std::filesystem::path& file)
{
    return qv::test::probeMovie(file, true);
}

using qv::test::streamOf;

// The types of the file's whole top-level boxes, in order; a box cut off by the end of the
// file (still being written) ends the list.
std::vector<std::string> topLevelBoxes(const std::filesystem::path& file)
{
    std::vector<std::string> types;
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff length = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (length < 0)
        return types;
    const auto end = static_cast<uint64_t>(length);
    uint64_t at = 0;
    while (at + 8 <= end) {
        unsigned char header[16];
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(header), 8))
            break;
        uint64_t size
            = (uint64_t(header[0]) << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(header + 8), 8))
                break;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | header[i];
        }
        if (size < 8 || at + size > end)
            break;
        types.emplace_back(reinterpret_cast<const char*>(header + 4), 4);
        at += size;
    }
    return types;
}

bool isFragmented(const std::vector<std::string>& boxes)
{
    return std::find(boxes.begin(), boxes.end(), "moof") != boxes.end();
}

// An ordinary movie: the index in front of the media, no fragments.
bool isOrdinaryWithIndexFirst(const std::vector<std::string>& boxes)
{
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    return !isFragmented(boxes) && moov != boxes.end() && mdat != boxes.end() && moov < mdat;
}

// Fragments whose media is wholly in the file.
int wholeFragments(const std::filesystem::path& file)
{
    const auto boxes = topLevelBoxes(file);
    int count = 0;
    for (size_t i = 1; i < boxes.size(); ++i)
        count += boxes[i] == "mdat" && boxes[i - 1] == "moof";
    return count;
}

// A test that forks runs its child part in a fresh process of this program: threads after a
// fork are not safe (and ThreadSanitizer refuses them). The child part runs when the variable
// is set; `wrapper` goes in front of the command (e.g. to give it a file system of its own).
const char* const kChildVariable = "QV_ASSETWRITER_CHILD";

std::vector<std::string> childCommand(
    const std::string& test, const std::string& value, const std::vector<std::string>& wrapper = {})
{
    std::vector<std::string> argv = wrapper;
    argv.insert(argv.end(),
        { "env", std::string(kChildVariable) + "=" + value,
            std::filesystem::read_symlink("/proc/self/exe").string(),
            "--gtest_filter=AssetWriter." + test });
    return argv;
}

const char* childValue()
{
    return std::getenv(kChildVariable);
}

// Frames no encoder can shrink, so that a movie's size is known from its length.
SampleBufferRef noiseFrame(int w, int h, int index, int fps)
{
    auto pixels = std::make_shared<PixelBuffer>(w, h);
    uint32_t seed = 2654435761u * static_cast<uint32_t>(index + 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x) {
            seed = seed * 1664525u + 1013904223u;
            pixels->row(y)[x] = static_cast<uint8_t>(seed >> 24);
        }
    return SampleBuffer::video(pixels, seconds(double(index) / fps), MediaTime(1, fps));
}

// A writer of noise (a megabyte or so a second) whose session has started.
std::unique_ptr<AssetWriter> noiseWriter(const std::filesystem::path& path, int& input)
{
    auto w = std::make_unique<AssetWriter>(path, ContainerType::quickTime);
    VideoTrackSettings vs;
    vs.width = 320;
    vs.height = 240;
    vs.averageBitRate = 4'000'000;
    input = w->addVideoInput(vs);
    if (!w->startWriting())
        return nullptr;
    w->startSession(seconds(0));
    return w;
}

// The warnings the platform layer logs while it lives.
class WarningLog {
public:
    WarningLog() { s_previous = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog() { qInstallMessageHandler(s_previous); }
    std::string text() const
    {
        std::lock_guard lock(s_mutex);
        return s_text;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            std::lock_guard lock(s_mutex);
            s_text += message.toStdString() + "\n";
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline std::mutex s_mutex;
    static inline std::string s_text;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

TEST(AssetWriter, QuickTimeRefusesOpusAndFlacAsCannotAddInput)
{
    qv::test::TempDir dir;
    AssetWriter mov(dir / "a.mov", ContainerType::quickTime);
    for (auto codec : { AudioCodecType::opus, AudioCodecType::flac }) {
        AudioTrackSettings settings;
        settings.codec = codec;
        EXPECT_FALSE(mov.canAddAudioInput(settings));
        try {
            mov.addAudioInput(settings);
            ADD_FAILURE() << "QuickTime took the codec";
        } catch (const AssetWriterError& e) {
            EXPECT_EQ(e.code(), AssetWriterError::Code::cannotAddInput);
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
        { ContainerType::quickTime, VideoCodecType::h264, AudioCodecType::aac, "h264", "aac",
            "yuv420p" },
        { ContainerType::mpeg4, VideoCodecType::hevc, AudioCodecType::aac, "hevc", "aac",
            "yuv420p" },
        { ContainerType::quickTime, VideoCodecType::proRes4444, AudioCodecType::alac, "prores",
            "alac", "yuva444p12le" },
        { ContainerType::mpeg4, VideoCodecType::h264, AudioCodecType::flac, "h264", "flac",
            "yuv420p" },
        { ContainerType::mpeg4, VideoCodecType::h264, AudioCodecType::opus, "h264", "opus",
            "yuv420p" },
    };
    qv::test::TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.videoName) + "/" + c.audioName);
        const auto path = dir
            / ("movie" + std::to_string(n++)
                + (c.container == ContainerType::mpeg4 ? ".mp4" : ".mov"));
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
        EXPECT_EQ(w.status(), AssetWriter::Status::completed);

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
        EXPECT_EQ(video["pix_fmt"], c.pixFmt);
        if (c.video != VideoCodecType::proRes4444) {
            EXPECT_EQ(video["color_range"], "tv");
        }
        EXPECT_EQ(audio["codec_name"], c.audioName);
        EXPECT_EQ(audio["channels"], 2);
        EXPECT_NEAR(std::stod(video["duration"].get<std::string>()), 1.0, 0.05);
        EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), 1.0, 0.08);
        // Ordinary movie at the end, not a fragmented one.
        EXPECT_TRUE(isOrdinaryWithIndexFirst(topLevelBoxes(path)))
            << testing::PrintToString(topLevelBoxes(path));
    }
}

// A FLAC file and an Ogg file hold sound alone, each only the codecs it can carry, and are
// written straight through whatever layout is asked for.
TEST(AssetWriter, WritesSoundAloneIntoFlacAndOggFiles)
{
    struct Case {
        ContainerType container;
        AudioCodecType codec;
        const char* file;
        const char* codecName;
        const char* formatName;
    };
    const Case cases[] = {
        { ContainerType::flac, AudioCodecType::flac, "a.flac", "flac", "flac" },
        { ContainerType::ogg, AudioCodecType::opus, "a.opus", "opus", "ogg" },
        { ContainerType::ogg, AudioCodecType::flac, "a.oga", "flac", "ogg" },
    };
    qv::test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        AssetWriter w(dir / c.file, c.container);
        VideoTrackSettings video;
        video.width = 320;
        video.height = 240;
        EXPECT_FALSE(w.canAddVideoInput(video));
        AudioTrackSettings aac;
        EXPECT_FALSE(w.canAddAudioInput(aac));
        AudioTrackSettings settings;
        settings.codec = c.codec;
        ASSERT_TRUE(w.canAddAudioInput(settings));
        const int a = w.addAudioInput(settings);
        ASSERT_TRUE(w.startWriting());
        w.startSession(seconds(0));
        for (int i = 0; i < 50; ++i)
            feed(w, a, tone(i * 0.02, 960));
        ASSERT_TRUE(w.finishWriting()) << w.error()->what();

        const auto j = probe(dir / c.file);
        const auto audio = streamOf(j, "audio");
        EXPECT_EQ(j["format"]["format_name"], c.formatName);
        EXPECT_EQ(audio["codec_name"], c.codecName);
        EXPECT_EQ(audio["sample_rate"], "48000");
        EXPECT_EQ(audio["channels"], 2);
        EXPECT_NEAR(std::stod(j["format"]["duration"].get<std::string>()), 1.0, 0.03);
    }
}

// Sound is encoded on a thread of its own while pictures go first: fed as an export feeds it
// (the sound far ahead of the pictures, and the last of it just before the finish), every
// chunk still lands once, in its order and at its time.
TEST(AssetWriter, WritesSoundFedAheadOfThePicturesInItsOrderAndAtItsTime)
{
    qv::test::TempDir dir;
    const auto path = dir / "export.mp4";
    AssetWriter w(path, ContainerType::mpeg4, AssetWriter::Layout::fastStart);
    VideoTrackSettings vs;
    vs.width = 320;
    vs.height = 240;
    vs.frameRate = 30;
    vs.codec = VideoCodecType::h264;
    vs.averageBitRate = 1'215'000;
    const int v = w.addVideoInput(vs);
    const int a = w.addAudioInput(AudioTrackSettings {});
    ASSERT_TRUE(w.startWriting());
    w.startSession(seconds(0));
    // Twenty chunks of 0.1 s, each louder than the one before.
    constexpr int kChunks = 20;
    const auto amplitude = [](int chunk) { return 0.02f * float(chunk + 1); };
    const auto chunk = [&](int i) {
        auto pcm = std::make_shared<AudioPCMBuffer>(48000, 2, 4800);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 4800; ++s)
                pcm->channel(c)[s]
                    = amplitude(i) * std::sin(2 * M_PI * 440 * (i * 0.1 + s / 48000.0));
        return SampleBuffer::audio(pcm, seconds(i * 0.1));
    };
    for (int i = 0; i < kChunks - 2; ++i)
        ASSERT_TRUE(w.appendWaiting(a, chunk(i)));
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(w.appendWaiting(v, frame(320, 240, i, i / 30.0, 30)));
    for (int i = kChunks - 2; i < kChunks; ++i)
        ASSERT_TRUE(w.appendWaiting(a, chunk(i)));
    w.markAsFinished(v);
    w.markAsFinished(a);
    ASSERT_TRUE(w.finishWriting()) << w.error()->what();

    auto j = probe(path);
    EXPECT_EQ(streamOf(j, "video")["nb_read_frames"], "60");
    EXPECT_NEAR(std::stod(streamOf(j, "audio")["duration"].get<std::string>()), 2.0, 0.03);
    const auto pcm = qv::test::runProgram({ "ffmpeg", "-v", "error", "-i", path.string(), "-af",
        "pan=mono|c0=c0", "-f", "f32le", "-" });
    const auto* samples = reinterpret_cast<const float*>(pcm.output.data());
    const size_t count = pcm.output.size() / sizeof(float);
    ASSERT_GE(count, size_t { kChunks * 4800 });
    for (int i = 0; i < kChunks; ++i) {
        SCOPED_TRACE("chunk " + std::to_string(i));
        // The middle 60 ms of the chunk, clear of the codec's blur at its edges.
        const std::vector<float> middle(samples + i * 4800 + 960, samples + i * 4800 + 3840);
        EXPECT_NEAR(qv::test::rms(middle), amplitude(i) / std::sqrt(2.0), 0.004);
    }
}

TEST(AssetWriter, AKilledWriterLeavesAMovieThatDecodesUpToAboutASecondBeforeTheKill)
{
    if (const char* child = childValue()) {
        AssetWriter w(child, ContainerType::mpeg4);
        VideoTrackSettings vs;
        vs.width = 320;
        vs.height = 240;
        vs.frameRate = 30;
        const int v = w.addVideoInput(vs);
        const int a = w.addAudioInput(AudioTrackSettings {});
        w.startWriting();
        w.startSession(seconds(0));
        // Real-time pace on purpose: this stands for a capture killed mid-recording, and a
        // faster feed would only fill the queue and be refused. The parent waits on the
        // fragments on disk, not on time. Ten minutes at most, should the parent be gone.
        for (int i = 0; i < 30 * 600; ++i) {
            w.append(v, frame(320, 240, i, i / 30.0, 30));
            w.append(a, tone(i / 30.0, 1600));
            std::this_thread::sleep_for(std::chrono::microseconds(33333));
        }
        return;
    }
    qv::test::TempDir dir;
    const auto path = dir / "killed.mp4";
    const auto command = childCommand(
        "AKilledWriterLeavesAMovieThatDecodesUpToAboutASecondBeforeTheKill", path.string());
    std::vector<char*> argv;
    for (const auto& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // Killed once three fragments are whole on disk, however slowly the machine writes them.
    int fragments = 0;
    int status = 0;
    const bool written = qv::test::waitUntil(
        [&] {
            fragments = wholeFragments(path);
            return fragments >= 3 || ::waitpid(child, &status, WNOHANG) == child;
        },
        std::chrono::seconds(120));
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(written && fragments >= 3)
        << "the writer died or wrote " << fragments << " fragments";
    auto j = probe(path);
    auto video = streamOf(j, "video");
    auto audio = streamOf(j, "audio");
    ASSERT_FALSE(video.is_null()) << "nothing decodable after the kill";
    EXPECT_EQ(video["codec_name"], "h264");
    // A fragment holds about a second (30 frames); every whole one seen before the kill plays.
    EXPECT_GE(std::stoi(video["nb_read_frames"].get<std::string>()), 30 * (fragments - 1));
    EXPECT_EQ(audio["codec_name"], "aac");
}

// A picture the encoder could only drop (before the session, or not after the last one) is
// refused when appended, so the caller counts it, rather than taken and silently lost.
TEST(AssetWriter, ScalesFramesOfAnotherSizeAndRefusesPicturesItCouldOnlyDrop)
{
    qv::test::TempDir dir;
    const auto path = dir / "resized.mov";
    AssetWriter w(path, ContainerType::quickTime);
    VideoTrackSettings vs;
    vs.width = 320;
    vs.height = 240;
    const int v = w.addVideoInput(vs);
    ASSERT_TRUE(w.startWriting());
    EXPECT_FALSE(w.append(v, frame(320, 240, 0, 9.5, 30))); // no session yet
    w.startSession(seconds(10));
    EXPECT_FALSE(w.append(v, frame(320, 240, 0, 9.9, 30))); // before the session start
    for (int i = 0; i < 10; ++i) {
        feed(w, v, frame(320, 240, i, 10 + i / 30.0, 30));
        if (i == 5) {
            EXPECT_FALSE(w.append(v, frame(320, 240, i, 10 + i / 30.0, 30))) << "the same time";
            EXPECT_FALSE(w.append(v, frame(320, 240, i, 10 + 4 / 30.0, 30))) << "an earlier one";
        }
    }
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

// A live recording's picture track at 320 x 240, 30 frames a second.
VideoTrackSettings liveVideo()
{
    VideoTrackSettings vs;
    vs.width = 320;
    vs.height = 240;
    vs.frameRate = 30;
    vs.averageBitRate = 2'000'000;
    vs.realTime = true;
    return vs;
}

// A live recording's encoder is warmed with throwaway pictures before its session: none of
// them reaches the file, which starts at 0 with a key frame showing the first real picture,
// also with x265's B-frames reordering the pictures around it.
TEST(AssetWriter, ALiveRecordingStartsWithItsFirstPictureAsAKeyFrameAtZero)
{
    for (const auto codec : { VideoCodecType::h264, VideoCodecType::hevc }) {
        SCOPED_TRACE(codec == VideoCodecType::h264 ? "h264" : "hevc");
        qv::test::TempDir dir;
        const auto path = dir / "live.mov";
        AssetWriter w(path, ContainerType::quickTime);
        VideoTrackSettings vs = liveVideo();
        vs.codec = codec;
        const int v = w.addVideoInput(vs);
        const std::string encoder = w.videoEncoderName(v);
        if (encoder != "libx264" && encoder != "libx265") {
            std::cout << "the warm-up is for the software encoders; this machine encodes with "
                      << encoder << "\n";
            continue;
        }
        ASSERT_TRUE(w.startWriting());
        w.startSession(seconds(5));
        const int count = 12;
        for (int i = 0; i < count; ++i)
            feed(w, v, frame(320, 240, i, 5 + i / 30.0, 30));
        ASSERT_TRUE(w.finishWriting());
        // What the muxer took: the finish's rewrite would hide packets before 0 behind an edit
        // list.
        EXPECT_EQ(w.writtenPacketCount(v), uint64_t(count));

        // Every packet in the file, also any an edit list would hide, in presentation order.
        const auto packets = qv::test::runProgram({ "ffprobe", "-v", "error", "-select_streams",
            "v:0", "-show_entries", "packet=pts_time,flags", "-of", "csv=p=0", path.string() });
        std::vector<std::string> lines;
        std::istringstream text(packets.output);
        for (std::string line; std::getline(text, line);)
            if (!line.empty())
                lines.push_back(line);
        ASSERT_EQ(lines.size(), size_t(count)) << packets.output;
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines.front(), "0.000000,K_") << packets.output;

        // The first picture, averaged to one pixel: frame 0's orange, not a blank warm-up
        // picture.
        const auto first = qv::test::runProgram({ "ffmpeg", "-v", "error", "-i", path.string(),
            "-frames:v", "1", "-vf", "scale=1:1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-" });
        ASSERT_EQ(first.output.size(), size_t(3));
        EXPECT_NEAR(uint8_t(first.output[0]), 255, 12);
        EXPECT_NEAR(uint8_t(first.output[1]), 128, 12);
        EXPECT_NEAR(uint8_t(first.output[2]), 0, 12);
    }
}

// The threads of this process (the encoders' among them).
size_t threadCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A live recording's encoder (x264's frame threads, x265's pool and frame threads, with the
// pictures they keep) and the converter's pool serve the file alone: they end with the finish,
// or with a cancel, also of a writer that never started, while the writer itself may be kept
// for its counts and its encoder's name.
TEST(AssetWriter, ALiveEncoderAndItsThreadsEndWithTheFinishOrCancelNotWithTheWriter)
{
    enum class End { finish, cancel, cancelUnstarted };
    for (const auto codec : { VideoCodecType::h264, VideoCodecType::hevc })
        for (const auto end : { End::finish, End::cancel, End::cancelUnstarted }) {
            SCOPED_TRACE(std::string(codec == VideoCodecType::h264 ? "h264" : "hevc") + " "
                + (end == End::finish        ? "finish"
                        : end == End::cancel ? "cancel"
                                             : "unstarted"));
            qv::test::TempDir dir;
            const size_t before = threadCount();
            AssetWriter w(dir / "live.mov", ContainerType::quickTime);
            VideoTrackSettings vs = liveVideo();
            vs.codec = codec;
            const int v = w.addVideoInput(vs);
            const std::string encoder = w.videoEncoderName(v);
            if (encoder != "libx264" && encoder != "libx265") {
                std::cout << "this machine encodes with " << encoder << "\n";
                return;
            }
            ASSERT_GT(threadCount(), before) << "the warmed-up encoder runs threads";
            if (end != End::cancelUnstarted) {
                ASSERT_TRUE(w.startWriting());
                w.startSession(seconds(0));
                for (int i = 0; i < 12; ++i)
                    feed(w, v, frame(320, 240, i, i / 30.0, 30));
            }
            if (end == End::finish)
                ASSERT_TRUE(w.finishWriting());
            else
                w.cancelWriting();
            EXPECT_TRUE(qv::test::waitUntil([&] { return threadCount() <= before; }))
                << threadCount() << " threads, " << before << " before the writer";
            EXPECT_EQ(w.videoEncoderName(v), encoder);
            EXPECT_FALSE(w.append(v, frame(320, 240, 12, 1, 30)));
        }
}

TEST(AssetWriter, OnePixelColourStripesDecodeToTheirAverageChroma)
{
    // 1080p: the converter cuts it into bands on threads.
    constexpr int w = 1920, h = 1080;
    qv::test::TempDir dir;
    const auto path = dir / "stripes.mov";
    AssetWriter writer(path, ContainerType::quickTime);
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
            p[0] = y % 2 ? 255 : 0;
            p[1] = 0;
            p[2] = y % 2 ? 0 : 255;
            p[3] = 255;
        }
    const PixelBufferRef pictures[] = { red, blue, stripes };
    for (int i = 0; i < 3; ++i)
        feed(writer, v, SampleBuffer::video(pictures[i], seconds(i / 30.0), MediaTime(1, 30)));
    ASSERT_TRUE(writer.finishWriting());

    const auto decoded = qv::test::runProgram({ "ffmpeg", "-v", "error", "-i", path.string(), "-f",
        "rawvideo", "-pix_fmt", "yuv420p", "-" });
    const size_t lumaBytes = size_t { w } * h, chromaBytes = lumaBytes / 4;
    ASSERT_EQ(decoded.output.size(), 3 * (lumaBytes + 2 * chromaBytes));
    // Mean Cb and Cr of each decoded picture, away from the edges.
    auto chroma = [&](int frame) {
        const auto* planes = reinterpret_cast<const uint8_t*>(decoded.output.data())
            + frame * (lumaBytes + 2 * chromaBytes) + lumaBytes;
        double sums[2] = { 0, 0 };
        int count = 0;
        for (int y = 16; y < h / 2 - 16; ++y)
            for (int x = 16; x < w / 2 - 16; ++x, ++count)
                for (int c = 0; c < 2; ++c)
                    sums[c] += planes[c * chromaBytes + size_t(y) * (w / 2) + x];
        return std::pair { sums[0] / count, sums[1] / count };
    };
    const auto [redCb, redCr] = chroma(0);
    const auto [blueCb, blueCr] = chroma(1);
    const auto [cb, cr] = chroma(2);
    ASSERT_GT(blueCb - redCb, 100); // the two really differ
    EXPECT_NEAR(cb, (redCb + blueCb) / 2, 3);
    EXPECT_NEAR(cr, (redCr + blueCr) / 2, 3);
}

TEST(AssetWriter, BoundsEachQueueInBytesAndLogsRefusalsAtTheFinish)
{
    WarningLog warnings;
    qv::test::TempDir dir;
    const auto path = dir / "large.mov";
    AssetWriter writer(path, ContainerType::quickTime);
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
    while (writer.append(v, SampleBuffer::video(pixels, seconds(taken / 30.0))))
        ++taken;
    EXPECT_GE(taken, 1);
    EXPECT_LT(taken, 12);
    EXPECT_EQ(writer.refusedBufferCount(), 1u);
    ASSERT_TRUE(writer.finishWriting());
    EXPECT_EQ(streamOf(probe(path), "video")["nb_read_frames"], std::to_string(taken));
    EXPECT_NE(warnings.text().find("refused 1 buffers"), std::string::npos) << warnings.text();
}

// A live recording's encoder that falls behind (4K pictures handed over as fast as they can be
// filled) loses pictures from its queue, spread over the time it covers, rather than refusing
// the newest: no append is refused, the queue never holds more BGRA pictures than its 96 MiB
// take, every picture is either written or counted as let go, and the movie ends with the last.
TEST(AssetWriter, ALiveInputThinsItsQueueWithinItsBytesAndEndsWithTheLastPicture)
{
    WarningLog warnings;
    qv::test::TempDir dir;
    const auto path = dir / "behind.mov";
    AssetWriter writer(path, ContainerType::quickTime);
    VideoTrackSettings vs;
    vs.width = 3840;
    vs.height = 2160;
    vs.frameRate = 60;
    vs.thinsWhenBehind = true;
    const int v = writer.addVideoInput(vs);
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(seconds(0));
    constexpr int kPictures = 60;
    std::vector<std::weak_ptr<PixelBuffer>> handed;
    size_t mostHeld = 0;
    // Pictures come from a pool, as the capture's do, so they are handed over in microseconds:
    // a new 33 MB picture each time took longer to make than to encode in a sanitizer build.
    qv::platform::PixelBufferPool pool(3840, 2160, 8);
    for (int i = 0; i < kPictures; ++i) {
        auto pixels = pool.acquire();
        std::memset(pixels->row(i * 30), 255, pixels->stride() * 30);
        handed.push_back(pixels);
        ASSERT_TRUE(writer.isReadyForMoreMediaData(v));
        ASSERT_TRUE(writer.append(v, SampleBuffer::video(std::move(pixels), seconds(i / 60.0))))
            << "picture " << i;
        mostHeld = std::max<size_t>(mostHeld,
            std::count_if(
                handed.begin(), handed.end(), [](const auto& p) { return !p.expired(); }));
    }
    // 33 MB each: three fit in 96 MiB.
    EXPECT_LE(mostHeld, 3u);
    writer.markAsFinished(v);
    ASSERT_TRUE(writer.finishWriting());
    const uint64_t thinned = writer.thinnedPictureCount(v);
    EXPECT_GT(thinned, 0u) << "a 4K encoder keeps pace with pictures handed over at once";
    EXPECT_EQ(writer.writtenPacketCount(v) + thinned, uint64_t(kPictures));
    EXPECT_EQ(writer.refusedBufferCount(), 0u);
    const auto written = qv::test::videoTimes(path);
    ASSERT_EQ(written.size(), writer.writtenPacketCount(v));
    EXPECT_NEAR(written.back(), (kPictures - 1) / 60.0, 0.002);
    EXPECT_NE(
        warnings.text().find("let " + std::to_string(thinned) + " pictures go"), std::string::npos)
        << warnings.text();
}

// An export's reader decodes and mixes far faster than AAC encodes: appendWaiting makes it wait
// once the queue holds its 8 MiB of sound, so the writer never holds more of what it was handed,
// however long the export (the queue's count alone, 16,384 buffers of 4096 frames, is 512 MiB).
TEST(AssetWriter, AppendWaitingHoldsAnExportsSoundWithinTheQueuesBytes)
{
    qv::test::TempDir dir;
    const auto path = dir / "mix.m4a";
    AssetWriter w(path, ContainerType::mpeg4, AssetWriter::Layout::fastStart);
    AudioTrackSettings as;
    as.sampleRate = 48000;
    as.channelCount = 2;
    const int a = w.addAudioInput(as);
    ASSERT_TRUE(w.startWriting());
    w.startSession(seconds(0));
    constexpr int kFrames = 4096;
    constexpr int kBuffers = 640; // 55 s of sound, 20 MiB
    constexpr size_t kBufferBytes = size_t { kFrames } * 2 * sizeof(float);
    // Buffers are let go in the order they were queued: the writer holds those from `oldest` on.
    std::vector<std::weak_ptr<AudioPCMBuffer>> handed;
    size_t oldest = 0, mostHeld = 0;
    for (int i = 0; i < kBuffers; ++i) {
        auto pcm = std::make_shared<AudioPCMBuffer>(48000, 2, kFrames);
        for (int ch = 0; ch < 2; ++ch)
            std::fill_n(pcm->channel(ch), kFrames, 0.25f);
        handed.push_back(pcm);
        ASSERT_TRUE(
            w.appendWaiting(a, SampleBuffer::audio(std::move(pcm), MediaTime(i * kFrames, 48000))));
        while (oldest < handed.size() && handed[oldest].expired())
            ++oldest;
        mostHeld = std::max(mostHeld, (handed.size() - oldest) * kBufferBytes);
    }
    w.markAsFinished(a);
    ASSERT_TRUE(w.finishWriting());
    EXPECT_LE(mostHeld, size_t { 8 } << 20);
    const auto audio = streamOf(probe(path), "audio");
    EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), kBuffers * kFrames / 48000.0, 0.05)
        << "all of the sound was written";
}

// An export hands over pictures converted already (4:2:0, 12 MB at 4K): appendWaiting counts each
// at its planes' bytes and waits once the queue holds its 96 MiB, where the count alone let 32
// (400 MB) wait for the encoder, or the smaller bound the input asks for (an export's 32 MiB).
TEST(AssetWriter, AppendWaitingHoldsAnExportsConvertedPicturesWithinTheQueuesBytes)
{
    for (const size_t asked : { size_t { 0 }, size_t { 32 } << 20 }) {
        const size_t bound = asked > 0 ? asked : size_t { 96 } << 20;
        SCOPED_TRACE((bound >> 20));
        qv::test::TempDir dir;
        const auto path = dir / "uhd.mp4";
        AssetWriter w(path, ContainerType::mpeg4, AssetWriter::Layout::fastStart);
        VideoTrackSettings vs;
        vs.width = 3840;
        vs.height = 2160;
        vs.frameRate = 60;
        vs.realTime = false;
        vs.constantRateFactor = 30;
        vs.preset = "ultrafast";
        vs.queueBytes = asked;
        const int v = w.addVideoInput(vs);
        ASSERT_TRUE(w.startWriting());
        w.startSession(seconds(0));
        YuvFrameConverter converter;
        PixelBuffer pixels(3840, 2160);
        pixels.fill(40, 80, 120);
        const auto picture
            = converter.convert(pixels.data(), pixels.stride(), 3840, 2160, 3840, 2160);
        ASSERT_TRUE(picture);
        const size_t pictureBytes = size_t(picture->stride(0)) * 2160
            + size_t(picture->stride(1)) * 1080 + size_t(picture->stride(2)) * 1080;
        constexpr int kPictures = 40;
        // Pictures are let go in the order they were queued: the writer holds those from
        // `oldest` on.
        std::vector<std::weak_ptr<const YuvFrame>> handed;
        size_t oldest = 0, mostHeld = 0;
        for (int i = 0; i < kPictures; ++i) {
            // A picture of its own over the same planes, made in microseconds: the reader
            // outruns a 4K encoder, as an export's does.
            auto next = converter.encoderFrame(*picture, 3840, 2160);
            ASSERT_TRUE(next);
            handed.push_back(next);
            ASSERT_TRUE(w.appendWaiting(v, std::move(next), MediaTime(i, 60)));
            while (oldest < handed.size() && handed[oldest].expired())
                ++oldest;
            mostHeld = std::max(mostHeld, handed.size() - oldest);
        }
        w.markAsFinished(v);
        ASSERT_TRUE(w.finishWriting());
        EXPECT_LE(mostHeld * pictureBytes, bound) << mostHeld << " pictures held";
        EXPECT_GE(mostHeld, 2u) << "the queue never filled: the bound was not reached";
        EXPECT_EQ(streamOf(probe(path), "video")["nb_read_frames"], std::to_string(kPictures));
    }
}

TEST(AssetWriter, CreatesExclusivelyAndCancelRemovesOnlyItsOwnFile)
{
    qv::test::TempDir dir;
    const auto path = dir / "mine.mov";
    {
        AssetWriter w(path, ContainerType::quickTime);
        w.addAudioInput(AudioTrackSettings {});
        // Someone takes the name between configuration and start: not overwritten.
        {
            std::ofstream(path) << "theirs";
        }
        EXPECT_FALSE(w.startWriting());
        EXPECT_EQ(w.status(), AssetWriter::Status::failed);
        ASSERT_TRUE(w.error());
        EXPECT_EQ(w.error()->code(), AssetWriterError::Code::fileExists);
        EXPECT_NE(std::string(w.error()->what()).find(path.string()), std::string::npos);
        w.cancelWriting();
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    std::filesystem::remove(path);
    {
        AssetWriter w(path, ContainerType::quickTime);
        w.addAudioInput(AudioTrackSettings {});
        ASSERT_TRUE(w.startWriting());
        EXPECT_TRUE(std::filesystem::exists(path));
        w.cancelWriting();
        EXPECT_EQ(w.status(), AssetWriter::Status::cancelled);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // A finished movie is the recording: a cancel after the finish leaves it whole.
    AssetWriter w(path, ContainerType::quickTime);
    const int a = w.addAudioInput(AudioTrackSettings {});
    ASSERT_TRUE(w.startWriting());
    w.startSession(seconds(0));
    for (int i = 0; i < 25; ++i)
        feed(w, a, tone(i * 0.02, 960));
    ASSERT_TRUE(w.finishWriting());
    w.cancelWriting();
    EXPECT_EQ(w.status(), AssetWriter::Status::completed);
    EXPECT_NEAR(
        std::stod(streamOf(probe(path), "audio")["duration"].get<std::string>()), 0.5, 0.05);
}

TEST(AssetWriter, KeepsTheFragmentedMovieWhenTheDiskHasNoRoomToRewriteIt)
{
    if (const char* child = childValue()) {
        // On a small file system of our own: 3 s of noise, and then the disk filled up to
        // within what is written so far, so the last second still fits but a copy of the
        // movie does not.
        const std::filesystem::path path = std::filesystem::path(child) / "tight.mov";
        int v = -1;
        auto w = noiseWriter(path, v);
        ASSERT_TRUE(w);
        for (int i = 0; i < 90; ++i)
            feed(*w, v, noiseFrame(320, 240, i, 30));
        ASSERT_TRUE(qv::test::waitUntil(
            [&] { return wholeFragments(path) >= 2; }, std::chrono::seconds(120)));
        const auto written = std::filesystem::file_size(path);
        struct statvfs volume { };
        ASSERT_EQ(::statvfs(child, &volume), 0);
        const auto available = uint64_t(volume.f_bavail) * volume.f_frsize;
        ASSERT_GT(available, 2 * written);
        const int filler = ::open(
            (std::filesystem::path(child) / "filler").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_EQ(::posix_fallocate(filler, 0, static_cast<off_t>(available - written)), 0);
        ::close(filler);

        WarningLog warnings;
        ASSERT_TRUE(w->finishWriting()) << w->error()->what();
        EXPECT_EQ(w->status(), AssetWriter::Status::completed);
        EXPECT_NE(warnings.text().find("Keeping the fragmented movie"), std::string::npos);
        EXPECT_NE(warnings.text().find("rewriting it needs"), std::string::npos) << warnings.text();
        EXPECT_TRUE(isFragmented(topLevelBoxes(path)));
        EXPECT_EQ(streamOf(probe(path), "video")["nb_read_frames"], "90");
        for (const auto& entry : std::filesystem::directory_iterator(child))
            EXPECT_EQ(entry.path().filename().string().find(".tight.mov"), std::string::npos);
        return;
    }
    qv::test::TempDir dir;
    // A 16 MiB tmpfs mounted in a mount namespace of the child's own, gone when it ends.
    const auto result = qv::test::runProgram(
        childCommand("KeepsTheFragmentedMovieWhenTheDiskHasNoRoomToRewriteIt", dir.path().string(),
            { "unshare", "--mount", "--propagation", "private", "sh", "-c",
                "mount -t tmpfs -o size=16m qvtest \"$0\" || exit 77; exec \"$@\"",
                dir.path().string() }));
    if (result.exitCode == 77)
        GTEST_SKIP() << "no file system of our own can be mounted here";
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A disk that fills while the finish writes the movie's trailer (the index of its fragments,
// after the last one) keeps the last fragment, which was whole: the movie decodes to its end.
TEST(AssetWriter, ADiskThatFillsInTheTrailerKeepsTheLastFragment)
{
    if (const char* child = childValue()) {
        // The same movie twice (the encoder makes the same bytes of the same pictures): first
        // to its end, its fragmented form kept under a second name when the finish replaces it;
        // then under a file-size limit that falls inside that form's trailer.
        const std::filesystem::path folder = child;
        constexpr int kFrames = 75; // three fragments
        const auto write
            = [&](const std::filesystem::path& path, const std::filesystem::path& keep) {
                  int v = -1;
                  auto w = noiseWriter(path, v);
                  EXPECT_TRUE(w);
                  if (!w)
                      return false;
                  if (!keep.empty()) {
                      EXPECT_EQ(::link(path.c_str(), keep.c_str()), 0);
                  }
                  for (int i = 0; i < kFrames; ++i)
                      feed(*w, v, noiseFrame(320, 240, i, 30));
                  w->markAsFinished(v);
                  return w->finishWriting();
              };
        const auto whole = folder / "whole.mov", fragmented = folder / "fragmented.mov";
        ASSERT_TRUE(write(whole, fragmented));
        const auto boxes = topLevelBoxes(fragmented);
        ASSERT_FALSE(boxes.empty());
        ASSERT_EQ(boxes.back(), "mfra");
        // The trailer's last box says how long the trailer is.
        std::ifstream in(fragmented, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 4u);
        const auto* end = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 4);
        const size_t trailer = (size_t(end[0]) << 24) | (end[1] << 16) | (end[2] << 8) | end[3];
        ASSERT_GT(trailer, 16u);
        const size_t fragmentsEnd = bytes.size() - trailer;

        rlimit limit { 0, 0 };
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        limit.rlim_cur = static_cast<rlim_t>(fragmentsEnd + trailer / 2);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        const auto cut = folder / "cut.mov";
        EXPECT_FALSE(write(cut, {}));
        std::ifstream cutIn(cut, std::ios::binary);
        const std::string kept(
            (std::istreambuf_iterator<char>(cutIn)), std::istreambuf_iterator<char>());
        ASSERT_EQ(kept.size(), fragmentsEnd);
        EXPECT_TRUE(kept == bytes.substr(0, fragmentsEnd)) << "the same fragments";
        const auto video = streamOf(probe(cut), "video");
        ASSERT_FALSE(video.is_null());
        EXPECT_EQ(video["nb_read_frames"], std::to_string(kFrames));
        const auto times = qv::test::videoTimes(cut);
        ASSERT_FALSE(times.empty());
        EXPECT_NEAR(times.back(), (kFrames - 1) / 30.0, 0.002);
        return;
    }
    qv::test::TempDir dir;
    const auto result = qv::test::runProgram(
        childCommand("ADiskThatFillsInTheTrailerKeepsTheLastFragment", dir.path().string()));
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A sound server hands over a few milliseconds at a time. While the writer is held up (here by
// a 4K picture to convert and encode, milliseconds of work, where an append takes microseconds)
// a second of them waits in its queue, and none is refused: a refused one is sound lost.
TEST(AssetWriter, HoldsASecondOfSoundInSmallBuffersWhileTheWriterIsBehind)
{
    qv::test::TempDir dir;
    const auto path = dir / "behind.mov";
    AssetWriter w(path, ContainerType::quickTime);
    VideoTrackSettings vs;
    vs.width = 3840;
    vs.height = 2160;
    const int v = w.addVideoInput(vs);
    AudioTrackSettings as;
    as.codec = AudioCodecType::alac;
    as.bitDepthHint = 16;
    const int a = w.addAudioInput(as);
    ASSERT_TRUE(w.startWriting());
    w.startSession(seconds(0));
    ASSERT_TRUE(w.append(v, frame(3840, 2160, 0, 0, 30)));
    constexpr int kFrames = 144; // 3 ms
    const int buffers = 48000 / kFrames;
    int refused = 0;
    for (int i = 0; i < buffers; ++i) {
        auto pcm = std::make_shared<AudioPCMBuffer>(48000, 2, kFrames);
        for (int ch = 0; ch < 2; ++ch)
            std::fill_n(pcm->channel(ch), kFrames, 0.5f);
        if (!w.append(a, SampleBuffer::audio(pcm, seconds(i * kFrames / 48000.0))))
            ++refused;
    }
    EXPECT_EQ(refused, 0);
    ASSERT_TRUE(w.finishWriting());
    const auto pcm = qv::test::runProgram({ "ffmpeg", "-v", "error", "-i", path.string(), "-map",
        "0:a:0", "-af", "pan=mono|c0=c0", "-f", "f32le", "-" });
    const auto* samples = reinterpret_cast<const float*>(pcm.output.data());
    const size_t count = pcm.output.size() / sizeof(float);
    EXPECT_EQ(std::count_if(samples, samples + count, [](float s) { return s > 0.25f; }),
        static_cast<std::ptrdiff_t>(buffers * kFrames))
        << "every sample sounds, none was replaced by silence";
}

// Sound lands where its times put it, also a few milliseconds from where the sound before it
// ended: after a pause or a restart the sound and the picture agree within a frame. Written
// lossless, so the samples show the place exactly.
TEST(AssetWriter, SoundFollowsItsTimesAcrossAGapOrAnOverlapOfAFewMilliseconds)
{
    struct Case {
        const char* name;
        double toneAt; // the second buffer's time, the first ending at 0.5 s
        double onset, end; // where the tone is heard in the file
    };
    const Case cases[] = {
        { "a gap of 20 ms", 0.52, 0.52, 1.02 },
        { "an overlap of 20 ms", 0.48, 0.50, 0.98 },
        { "a gap of 6 ms", 0.506, 0.506, 1.006 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::TempDir dir;
        const auto path = dir / "resync.mov";
        AssetWriter w(path, ContainerType::quickTime);
        AudioTrackSettings as;
        as.codec = AudioCodecType::alac;
        as.bitDepthHint = 16;
        const int a = w.addAudioInput(as);
        ASSERT_TRUE(w.startWriting());
        w.startSession(seconds(0));
        auto silence = std::make_shared<AudioPCMBuffer>(48000, 2, 24000);
        feed(w, a, SampleBuffer::audio(silence, seconds(0)));
        auto loud = std::make_shared<AudioPCMBuffer>(48000, 2, 24000);
        for (int ch = 0; ch < 2; ++ch)
            std::fill_n(loud->channel(ch), 24000, 0.5f);
        feed(w, a, SampleBuffer::audio(loud, seconds(c.toneAt)));
        feed(w, a, SampleBuffer::audio(silence, seconds(c.toneAt + 0.5)));
        ASSERT_TRUE(w.finishWriting());
        const auto pcm = qv::test::runProgram({ "ffmpeg", "-v", "error", "-i", path.string(), "-af",
            "pan=mono|c0=c0", "-f", "f32le", "-" });
        const auto* samples = reinterpret_cast<const float*>(pcm.output.data());
        const size_t count = pcm.output.size() / sizeof(float);
        size_t first = count, last = 0;
        for (size_t i = 0; i < count; ++i)
            if (samples[i] > 0.25f) {
                first = std::min(first, i);
                last = i + 1;
            }
        ASSERT_LT(first, count) << "no sound";
        EXPECT_NEAR(first / 48000.0, c.onset, 0.0011);
        EXPECT_NEAR(last / 48000.0, c.end, 0.0011);
    }
}

// A movie's fragments wait for a packet of every track. A sound source that gives nothing (a
// silent or suspended one) must not hold the picture in memory until the finish: its track
// starts with silence once the picture has gone ahead, and the fragments reach the disk.
TEST(AssetWriter, ASoundTrackWithNothingToGiveHoldsNoFragmentBack)
{
    qv::test::TempDir dir;
    const auto path = dir / "silent.mov";
    AssetWriter w(path, ContainerType::quickTime);
    VideoTrackSettings vs;
    vs.width = 320;
    vs.height = 240;
    vs.frameRate = 30;
    const int v = w.addVideoInput(vs);
    const int a = w.addAudioInput(AudioTrackSettings {});
    ASSERT_TRUE(w.startWriting());
    w.startSession(seconds(0));
    constexpr int kFrames = 30 * 6;
    for (int i = 0; i < kFrames; ++i)
        feed(w, v, frame(320, 240, i, i / 30.0, 30));
    // On disk while still writing: the six seconds give at least two whole fragments.
    EXPECT_TRUE(
        qv::test::waitUntil([&] { return wholeFragments(path) >= 2; }, std::chrono::seconds(20)))
        << testing::PrintToString(topLevelBoxes(path));
    w.markAsFinished(v);
    w.markAsFinished(a);
    ASSERT_TRUE(w.finishWriting());
    auto j = probe(path);
    EXPECT_EQ(streamOf(j, "video")["nb_read_frames"], std::to_string(kFrames));
    EXPECT_EQ(streamOf(j, "audio")["codec_name"], "aac");
}

TEST(EncoderProbe, FallsBackToSoftwareWithoutVaapiAndAnswersForTheRealEncoder)
{
    VideoTrackSettings h264;
    h264.width = 1920;
    h264.height = 1080;
    h264.frameRate = 60;
    const std::vector<std::filesystem::path> noNodes = { "/nonexistent/renderD128" };
    auto choice = EncoderProbe::chooseVideoEncoder(h264, noNodes);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->encoderName, "libx264");
    EXPECT_FALSE(choice->renderNode);
    EXPECT_TRUE(EncoderProbe::canEncode(VideoCodecType::h264, 1920, 1080, 60, noNodes));
    EXPECT_TRUE(EncoderProbe::canEncode(VideoCodecType::hevc, 640, 480, 30, noNodes));
    EXPECT_FALSE(EncoderProbe::canEncode(VideoCodecType::h264, 0, 1080, 60, noNodes));
    // libx264 stops at level 6.2 sizes; a probe must say no, not crash.
    EXPECT_FALSE(EncoderProbe::canEncode(VideoCodecType::h264, 40000, 40000, 60, noNodes));
    EXPECT_EQ(EncoderProbe::hasHEVCWithAlphaEncoder(),
        EncoderProbe::chooseVideoEncoder({ .codec = VideoCodecType::hevcWithAlpha }).has_value());
}

// A live recording's pictures come at uneven times (a loaded machine, a slow grab, a pause),
// and its movie is cut into fragments beside its sound: each picture must still show at its own
// time, or the picture runs ahead of its sound by up to several frames.
TEST(AssetWriter, PicturesAtUnevenTimesKeepThemBesideSound)
{
    qv::test::TempDir dir;
    const auto path = dir / "live.mov";
    AssetWriter w(path, ContainerType::quickTime);
    const VideoTrackSettings vs = liveVideo();
    const int v = w.addVideoInput(vs);
    const int a = w.addAudioInput(AudioTrackSettings {});
    ASSERT_TRUE(w.startWriting());
    w.startSession(seconds(5));
    // Frames 27 to 47 ms apart, as a loaded machine grabs them, and a third of a second lost.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> interval(0.027, 0.047);
    std::vector<double> times { 0 };
    while (times.size() < 100)
        times.push_back(times.back() + interval(random) + (times.size() == 5 ? 0.3 : 0));
    double soundAt = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        for (; soundAt < times[i]; soundAt += 0.01)
            feed(w, a, tone(5 + soundAt, 480));
        feed(w, v, frame(vs.width, vs.height, int(i), 5 + times[i], 30));
    }
    ASSERT_TRUE(w.finishWriting());

    const std::vector<double> read = qv::test::frameTimes(path);
    ASSERT_EQ(read.size(), times.size());
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_NEAR(read[i], times[i], 0.001) << "frame " << i;
}

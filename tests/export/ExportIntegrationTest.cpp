// Real exports of ffmpeg lavfi fixtures, decoded and checked by their pixels and streams: the
// edited export on its plain and composited paths (background, corners, shadow, camera, zoom,
// cursor, vertical stack, sound), the merged export (a colour per second, list order, overlays
// on the joined timeline), the stream copies, cancel, two exports at once and progress, and the
// endings the mixed audio export takes.

#include "ExportTestMedia.h"
#include "export/AdvancedVideoExporter.h"
#include "export/AudioMixExporter.h"
#include "export/MergedVideoExporter.h"
#include "export/PassthroughExporter.h"
#include "platform/core/PixelBuffer.h"
#include "platform/core/ProcessMemory.h"
#include "platform/core/SampleBuffer.h"
#include "platform/writer/AssetWriter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPoint>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include <sys/resource.h>

using namespace qv;
using namespace std::chrono_literals;

namespace {

const std::string kQuadrants
    = "nullsrc=s=320x180:r=60:d=2,format=gbrp,"
      "geq=r='255*if(lt(X,W/2),lt(Y,H/2),gte(Y,H/2))':g='255*gte(X,W/2)':b='255*gte(Y,H/2)'";
// Red, green, blue and white, a second each.
const std::string kColourPerSecond
    = "nullsrc=s=320x180:r=60:d=4,format=gbrp,"
      "geq=r='255*(lt(T,1)+gte(T,3))':g='255*(gte(T,1)*lt(T,2)+gte(T,3))':b='255*gte(T,2)'";

const double kToneLoudness = 0.125 / std::sqrt(2.0);

std::filesystem::path movie(const test::TempDir& dir, const std::string& name,
    const std::string& video, int audioTracks, double seconds = 2)
{
    const auto file = dir / name;
    std::vector<std::string> args { "-f", "lavfi", "-i", video };
    if (audioTracks >= 1)
        args.insert(args.end(), { "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo" });
    if (audioTracks >= 2)
        args.insert(args.end(), { "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000" });
    args.insert(args.end(), { "-map", "0:v" });
    for (int i = 1; i <= audioTracks; ++i)
        args.insert(args.end(), { "-map", std::to_string(i) + ":a" });
    args.insert(args.end(),
        { "-t", std::to_string(seconds), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "60",
            "-c:a", "aac", file.string() });
    EXPECT_TRUE(test::makeFixture(args)) << name;
    return file;
}

// Runs a job to its end on this thread's event loop; the result it delivered. `progress` gets
// what the progress handler was given, `seen` every value the job's progress took while it ran
// as often as this thread looked.
template <class Result, class Start>
Result finished(
    Start start, std::vector<double>* progress = nullptr, std::vector<double>* seen = nullptr)
{
    std::optional<Result> result;
    auto job = start(
        [&](double p) {
            EXPECT_FALSE(result) << "progress " << p << " after the result";
            if (progress)
                progress->push_back(p);
        },
        [&](Result r) { result = std::move(r); });
    EXPECT_TRUE(test::waitUntil(
        [&] {
            if (seen && !job->isFinished() && (seen->empty() || seen->back() != job->progress()))
                seen->push_back(job->progress());
            return result.has_value();
        },
        300s));
    job->wait();
    return result.value_or(Result(ExportError::media("no result")));
}

// Progress that rose through the work, not only at its end.
void expectRising(const std::vector<double>& values)
{
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](double v) { return v > 0 && v < 1; }))
        << values.size() << " values";
    for (double value : values)
        EXPECT_LE(value, 1.0);
}

ExportResult edited(AdvancedVideoExporter::Request request, std::vector<double>* progress = nullptr,
    std::vector<double>* seen = nullptr)
{
    request.workers = 2;
    return finished<ExportResult>(
        [&](auto p, auto c) { return AdvancedVideoExporter::exportVideo(request, p, c); }, progress,
        seen);
}

std::string errorOf(const ExportResult& result)
{
    return std::holds_alternative<ExportError>(result) ? std::get<ExportError>(result).message : "";
}

double loudness(const std::filesystem::path& file)
{
    const auto pcm = test::runProgram(
        { "ffmpeg", "-v", "error", "-i", file.string(), "-ac", "1", "-f", "f32le", "-" });
    const auto* samples = reinterpret_cast<const float*>(pcm.output.data());
    const std::size_t count = pcm.output.size() / sizeof(float);
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count ? std::sqrt(sum / double(count)) : 0;
}

// Each decoded picture of a movie's video as ffmpeg shows it, at its own time (none repeated
// or dropped to a constant rate, the first not moved to 0): its time and a checksum of its
// pixels.
std::vector<std::pair<double, std::string>> pictures(const std::filesystem::path& file)
{
    const auto out = test::runProgram({ "ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v",
        "-fps_mode", "passthrough", "-enc_time_base", "-1", "-f", "framemd5", "-" });
    std::vector<std::pair<double, std::string>> found;
    double timeBase = 0;
    std::istringstream lines(out.output);
    for (std::string line; std::getline(lines, line);) {
        int num = 0, den = 0;
        if (std::sscanf(line.c_str(), "#tb 0: %d/%d", &num, &den) == 2 && den > 0)
            timeBase = double(num) / den;
        if (line.empty() || line[0] == '#')
            continue;
        long long pts = 0;
        char sum[64] = {};
        if (std::sscanf(line.c_str(), "%*d, %*d, %lld, %*d, %*d, %63s", &pts, sum) == 2)
            found.emplace_back(double(pts) * timeBase, sum);
    }
    return found;
}

// A copy of [in, out) of `source` shows exactly the source's pictures of that range, each
// decoded as in the source, and lasts the range.
void expectExactCopy(
    const std::filesystem::path& source, const std::filesystem::path& copy, double in, double out)
{
    SCOPED_TRACE(copy.filename().string());
    std::vector<std::pair<double, std::string>> expected;
    for (const auto& picture : pictures(source))
        if (picture.first >= in - 1e-6 && picture.first < out - 1e-6)
            expected.emplace_back(picture.first - in, picture.second);
    const auto copied = pictures(copy);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(copied.size(), expected.size());
    for (std::size_t i = 0; i < copied.size(); ++i) {
        EXPECT_EQ(copied[i].second, expected[i].second) << "picture " << i;
        EXPECT_NEAR(copied[i].first, expected[i].first, 1e-3) << "picture " << i;
    }
    const auto probe = test::probeMovie(copy);
    EXPECT_NEAR(test::numberOf(probe["format"]["duration"]), out - in, 2e-3);
    for (const auto& stream : probe["streams"])
        EXPECT_LE(test::numberOf(stream["duration"]), out - in + 2e-3) << stream["codec_type"];
}

// A recording as our writer makes one of a live capture: pictures at uneven times, as a loaded
// machine grabs them, in another order than shown (B-frames), each with a window at another
// place, and a tone. Read back, its video packets carry no duration.
std::filesystem::path writtenRecording(const test::TempDir& dir, double seconds)
{
    const auto file = dir / "recording.mov";
    platform::AssetWriter writer(file, platform::ContainerType::quickTime);
    platform::VideoTrackSettings vs;
    vs.width = 320;
    vs.height = 180;
    vs.frameRate = 30;
    vs.averageBitRate = 1'000'000;
    vs.realTime = true;
    const int video = writer.addVideoInput(vs);
    const int audio = writer.addAudioInput(platform::AudioTrackSettings {});
    EXPECT_TRUE(writer.startWriting());
    writer.startSession(platform::MediaTime::zero());
    const auto feed = [&](int input, platform::SampleBufferRef buffer) {
        EXPECT_TRUE(test::waitUntil([&] { return writer.isReadyForMoreMediaData(input); }, 10s));
        EXPECT_TRUE(writer.append(input, std::move(buffer)));
    };
    std::mt19937 random(11);
    std::uniform_real_distribution<double> interval(0.027, 0.047);
    double soundAt = 0;
    const int soundFrames = 480;
    int index = 0;
    for (double at = 0; at < seconds; at += interval(random), ++index) {
        for (; soundAt < at; soundAt += double(soundFrames) / 48000) {
            auto pcm = std::make_shared<platform::AudioPCMBuffer>(48000, 2, soundFrames);
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < soundFrames; ++n)
                    pcm->channel(c)[n]
                        = 0.2f * float(std::sin(2 * M_PI * 440 * (soundAt + double(n) / 48000)));
            feed(audio,
                platform::SampleBuffer::audio(pcm, platform::MediaTime::fromSeconds(soundAt)));
        }
        auto pixels = std::make_shared<platform::PixelBuffer>(vs.width, vs.height);
        pixels->fill(60, 60, 60);
        const int x = index % 70 * 4, y = index / 70 % 5 * 30;
        for (int row = y; row < y + 30; ++row)
            std::fill_n(pixels->row(row) + x * 4, 40 * 4, uint8_t(240));
        feed(video,
            platform::SampleBuffer::video(
                pixels, platform::MediaTime::fromSeconds(at), platform::MediaTime(1, 30)));
    }
    EXPECT_TRUE(writer.finishWriting());
    return file;
}

// The packets of a movie's video, as (presentation, decoding) times in seconds, in file order;
// each time exactly as a double has it, so that a copy from it starts on the picture.
std::vector<std::pair<double, double>> videoPackets(const std::filesystem::path& file)
{
    const auto out = test::runProgram({ "ffprobe", "-v", "error", "-select_streams", "v:0",
        "-show_entries", "stream=time_base:packet=pts,dts", "-of", "csv=p=0", file.string() });
    std::vector<std::pair<double, double>> packets;
    std::istringstream lines(out.output);
    long long pts = 0, dts = 0;
    int num = 0, den = 0;
    for (std::string line; std::getline(lines, line);)
        if (std::sscanf(line.c_str(), "%lld,%lld", &pts, &dts) == 2)
            packets.emplace_back(double(pts), double(dts));
        else if (std::sscanf(line.c_str(), "%d/%d", &num, &den) != 2)
            ADD_FAILURE() << line;
    for (auto& [p, d] : packets) {
        p = p * num / den;
        d = d * num / den;
    }
    return packets;
}

CursorOverlaySettings steadyCursor()
{
    auto settings = CursorOverlaySettings::defaultSettings();
    settings.smoothing = 0;
    settings.motionBlurEnabled = false;
    return settings;
}

} // namespace

// While the work runs, the handler hears each step of its progress on the main thread; after
// the result, nothing more.
TEST(ExportJob, HandsOnTheProgressWhileTheWorkRunsAndTheResultOnce)
{
    std::mutex heardMutex;
    std::condition_variable heardChanged;
    double heard = -1; // the last step the main thread passed on
    std::vector<double> progress;
    std::optional<ExportResult> result;
    auto job = ExportJob::start<ExportResult>(
        [&](ExportJob& self) -> ExportResult {
            for (double step : { 0.25, 0.5, 0.75 }) {
                self.setProgress(step);
                // Each step waits until the main thread has passed it on; the bound on each
                // wait only lets a cancel (the test failing early) through.
                std::unique_lock lock(heardMutex);
                while (heard < step && !self.isCancelled())
                    heardChanged.wait_for(lock, 100ms);
            }
            return std::filesystem::path("done");
        },
        [&](double p) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            progress.push_back(p);
            {
                std::lock_guard lock(heardMutex);
                heard = p;
            }
            heardChanged.notify_all();
        },
        [&](ExportResult r) { result = std::move(r); });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60s)) << progress.size();
    job->wait();
    EXPECT_TRUE(std::holds_alternative<std::filesystem::path>(*result));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    for (double step : { 0.25, 0.5, 0.75 })
        EXPECT_NE(std::find(progress.begin(), progress.end(), step), progress.end()) << step;
    const auto count = progress.size();
    // Nothing more may come: the only way to see that is to let the loop run a while.
    test::waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(progress.size(), count);
}

// Work that has begun ends its progress at 1.0 just before its result, however it ends; work
// refused before it began does not.
TEST(ExportJob, WorkThatHasBegunEndsItsProgressAtOneBeforeItsResult)
{
    for (const bool begun : { true, false }) {
        SCOPED_TRACE(begun ? "begun" : "refused first");
        std::vector<double> progress;
        const auto result = finished<ExportResult>(
            [&](auto handler, auto completion) {
                return ExportJob::start<ExportResult>(
                    [begun](ExportJob& self) -> ExportResult {
                        if (begun)
                            self.markBegun();
                        self.setProgress(0.5);
                        return ExportError::media("stopped halfway");
                    },
                    handler, completion);
            },
            &progress);
        EXPECT_EQ(errorOf(result), "stopped halfway");
        EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), begun ? 1 : 0);
        if (begun) {
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.back(), 1.0);
        }
    }
}

TEST(EditedExport, PlainPathKeepsThePictureAndMixesEveryAudioTrack)
{
    test::TempDir dir;
    const auto source = movie(dir, "screen.mov", kQuadrants, 2);
    const auto output = dir / "out.mp4";
    std::vector<double> progress, seen;
    const auto result = edited(
        { .screenAsset = source, .cursorOverlaySettings = steadyCursor(), .outputURL = output },
        &progress, &seen);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
    const auto probe = test::probeMovie(output);
    const auto video = test::streamsOf(probe, "video");
    const auto audio = test::streamsOf(probe, "audio");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]["codec_name"], "h264");
    EXPECT_EQ(video[0]["width"], 320);
    EXPECT_NEAR(test::numberOf(video[0]["duration"]), 2.0, 1.0 / 60 + 1e-6);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0]["codec_name"], "aac");
    // The second track (the microphone's tone) is heard although the first is silent, at its
    // own level: ffmpeg's sine is an eighth of full scale, RMS 0.088 (an average of the two
    // tracks would halve it).
    EXPECT_NEAR(loudness(output), kToneLoudness, 0.015);
    EXPECT_TRUE(test::near(test::pixelAt(output, 1.0, 80, 45), Qt::red, 10));
    EXPECT_TRUE(test::near(test::pixelAt(output, 1.0, 240, 135), Qt::white, 10));
    // Progress rose with the frames written; what reached the handler, on the main thread,
    // never went back.
    expectRising(seen);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0) << "the end, before the result";
}

// The plain path hands decoded frames to the encoder without drawing them where it can; the
// colours must come out the same whatever matrix and range the source was written with.
TEST(EditedExport, PlainPathKeepsTheColoursOfEveryMatrixAndRange)
{
    struct Case {
        const char* name;
        std::vector<std::string> encoding;
    };
    const std::vector<Case> cases {
        { "untagged", { "-pix_fmt", "yuv420p" } },
        { "bt709",
            { "-vf", "scale=out_color_matrix=bt709:out_range=tv", "-pix_fmt", "yuv420p",
                "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709" } },
        { "full range", { "-pix_fmt", "yuvj420p" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto source = dir / "screen.mp4";
        std::vector<std::string> args { "-f", "lavfi", "-i", kQuadrants, "-t", "1", "-c:v",
            "libx264" };
        args.insert(args.end(), c.encoding.begin(), c.encoding.end());
        args.push_back(source.string());
        ASSERT_TRUE(test::makeFixture(args));
        const auto output = dir / "out.mp4";
        const auto result = edited({ .screenAsset = source, .outputURL = output });
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
        const std::pair<QPoint, QColor> quadrants[] { { { 80, 45 }, Qt::red },
            { { 240, 45 }, Qt::green }, { { 80, 135 }, Qt::blue }, { { 240, 135 }, Qt::white } };
        for (const auto& [point, colour] : quadrants)
            EXPECT_TRUE(test::near(test::pixelAt(output, 0.5, point.x(), point.y()), colour, 10))
                << point.x() << ", " << point.y();
    }
}

TEST(EditedExport, AMovieWithoutSoundIsExportedWithout)
{
    test::TempDir dir;
    const auto source = movie(dir, "silent.mov", kQuadrants, 0);
    const auto output = dir / "out.mp4";
    const auto result = edited({ .screenAsset = source, .outputURL = output });
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
    const auto probe = test::probeMovie(output);
    EXPECT_EQ(test::streamsOf(probe, "video").size(), 1u);
    EXPECT_TRUE(test::streamsOf(probe, "audio").empty());
}

TEST(EditedExport, DrawsBackgroundCornersShadowAndAShorterCamera)
{
    test::TempDir dir;
    const auto source = movie(dir, "screen.mov", kQuadrants, 1);
    const auto camera = movie(dir, "camera.mov", "color=c=magenta:s=160x90:r=30:d=1", 0, 1);
    const auto output = dir / "out.mp4";
    const auto result = edited({ .screenAsset = source,
        .cameraAsset = camera,
        .backgroundSettings
        = test::background(StudioBackgroundType::solidColor, CodableColor(0, 0, 1)),
        .backgroundEnabled = true,
        .cameraShadowOpacity = 0.8,
        .outputURL = output });
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
    // Padding 20 at 180 lines; the screen at (35.6, 20, 248.9, 140), radius 4.7.
    EXPECT_TRUE(test::near(test::pixelAt(output, 0.5, 5, 90), Qt::blue, 12));
    EXPECT_TRUE(test::near(test::pixelAt(output, 0.5, 70, 50), Qt::red, 12));
    EXPECT_FALSE(test::near(test::pixelAt(output, 0.5, 36, 20), Qt::red, 60)); // the cut corner
    // The shadow falls below the screen: darker just below it than just above it.
    EXPECT_LT(test::pixelAt(output, 0.5, 100, 163).blue(),
        test::pixelAt(output, 0.5, 100, 16).blue() - 12);
    // The camera (frame (236.8, 0, 70.4, 70.4) from the top) while it lasts, then none.
    EXPECT_TRUE(test::near(test::pixelAt(output, 0.5, 272, 35), Qt::magenta, 16));
    EXPECT_FALSE(test::near(test::pixelAt(output, 1.5, 272, 35), Qt::magenta, 60));
}

TEST(EditedExport, StacksTheCameraAboveTheScreenInAPortraitFrame)
{
    test::TempDir dir;
    const auto source = movie(dir, "screen.mov", kQuadrants, 1);
    const auto camera = movie(dir, "camera.mov", "color=c=magenta:s=160x90:r=30:d=2", 0, 2);
    const auto output = dir / "out.mp4";
    const auto result = edited({ .screenAsset = source,
        .cameraAsset = camera,
        .outputAspectRatio = 9.0 / 16,
        .outputAspectRatioName = "9:16",
        .verticalStack = true,
        .outputURL = output });
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
    const auto video = test::streamsOf(test::probeMovie(output), "video");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]["width"], 320);
    EXPECT_EQ(video[0]["height"], 568);
    // Camera pane from the top to 0.35 of the height; the screen pane below it, filled: the
    // middle of the screen's width shows its four quadrants around the pane's centre.
    EXPECT_TRUE(test::near(test::pixelAt(output, 1, 160, 90), Qt::magenta, 16));
    EXPECT_TRUE(test::near(test::pixelAt(output, 1, 120, 300), Qt::red, 16));
    EXPECT_TRUE(test::near(test::pixelAt(output, 1, 200, 500), Qt::white, 16));
}

TEST(EditedExport, ZoomsIntoTheQuadrantOfASegmentAndDrawsTheCursorTip)
{
    test::TempDir dir;
    const auto source = movie(dir, "screen.mov", kQuadrants, 1);
    RecordingMetadata metadata;
    ZoomSegment segment(0.3, 1.9, 2.0);
    segment.focusPoint = platform::Point { 0.25, 0.25 };
    metadata.zoomSegments = { segment };
    auto output = dir / "zoom.mp4";
    auto result = edited({ .screenAsset = source, .metadata = metadata, .outputURL = output });
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
    for (auto [x, y] : { std::pair { 30, 20 }, { 290, 20 }, { 30, 160 }, { 290, 160 } })
        EXPECT_TRUE(test::near(test::pixelAt(output, 1.2, x, y), Qt::red, 16)) << x << "," << y;
    EXPECT_TRUE(test::near(test::pixelAt(output, 0.05, 290, 160), Qt::white, 16)); // before it

    // The cursor's arrow lies just below and right of its tip on the red quadrant.
    RecordingMetadata pointer;
    pointer.cursorPositions
        = { CursorPosition(0, { 0.25, 0.25 }), CursorPosition(2, { 0.25, 0.25 }) };
    output = dir / "cursor.mp4";
    result = edited({ .screenAsset = source,
        .metadata = pointer,
        .cursorOverlaySettings = steadyCursor(),
        .outputURL = output });
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
    EXPECT_GT(test::pixelAt(output, 1, 81, 49).green(), 150);
    EXPECT_TRUE(test::near(test::pixelAt(output, 1, 70, 40), Qt::red, 16));
}

TEST(EditedExport, TwoExportsAtOnceKeepTheirOwnLookAndACancelStopsOne)
{
    test::TempDir dir;
    const auto source = movie(dir, "screen.mov", kQuadrants, 1);
    std::optional<ExportResult> first, second, third;
    auto request = [&](const char* name, CodableColor colour) {
        AdvancedVideoExporter::Request r { .screenAsset = source,
            .backgroundSettings = test::background(StudioBackgroundType::solidColor, colour),
            .backgroundEnabled = true,
            .outputURL = dir / name };
        r.workers = 2;
        return r;
    };
    auto a = AdvancedVideoExporter::exportVideo(
        request("green.mp4", { 0, 1, 0 }), {}, [&](ExportResult r) { first = r; });
    auto b = AdvancedVideoExporter::exportVideo(
        request("blue.mp4", { 0, 0, 1 }), {}, [&](ExportResult r) { second = r; });
    auto c = AdvancedVideoExporter::exportVideo(
        request("gone.mp4", { 1, 1, 0 }), {}, [&](ExportResult r) { third = r; });
    c->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return first && second && third; }, 300s));
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(*first)) << errorOf(*first);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(*second)) << errorOf(*second);
    EXPECT_TRUE(test::near(test::pixelAt(dir / "green.mp4", 1, 5, 90), Qt::green, 12));
    EXPECT_TRUE(test::near(test::pixelAt(dir / "blue.mp4", 1, 5, 90), Qt::blue, 12));
    ASSERT_TRUE(std::holds_alternative<ExportError>(*third));
    EXPECT_TRUE(std::get<ExportError>(*third).isCancelled());
    EXPECT_FALSE(std::filesystem::exists(dir / "gone.mp4"));
}

// However an export ends, its threads (planner, sound, compositor workers, sink, encoders) end
// with it, and what they freed goes back to the system.
TEST(EditedExport, EndsItsThreadsAndGivesTheirMemoryBackHoweverItEnds)
{
    test::TempDir dir;
    const auto source = movie(dir, "screen.mov", kQuadrants, 1);
    const auto camera = movie(dir, "camera.mov", "color=c=magenta:s=160x90:r=30:d=2", 0);
    for (const bool cancelled : { false, true }) {
        SCOPED_TRACE(cancelled ? "cancelled" : "completed");
        AdvancedVideoExporter::Request request { .screenAsset = source,
            .cameraAsset = camera,
            .backgroundSettings
            = test::background(StudioBackgroundType::solidColor, CodableColor(0, 0, 1)),
            .backgroundEnabled = true,
            .outputURL = dir / (cancelled ? "cancelled.mp4" : "completed.mp4") };
        request.workers = 2;
        const auto asked = platform::ProcessMemory::backgroundReleasesAsked();
        std::optional<ExportResult> result;
        auto job = AdvancedVideoExporter::exportVideo(
            request, {}, [&](ExportResult r) { result = std::move(r); });
        if (cancelled) {
            ASSERT_TRUE(test::waitUntil([&] { return job->progress() > 0 || result; }, 60s));
            job->cancel();
        }
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 300s));
        EXPECT_EQ(std::holds_alternative<ExportError>(*result), cancelled) << errorOf(*result);
        for (const char* name :
            { "qv-export", "qv-compose", "qv-export-sink", "qv-writer", "qv-writer-audio" })
            EXPECT_TRUE(test::waitUntil([&] { return test::threadsNamed(name) == 0; })) << name;
        EXPECT_TRUE(test::waitUntil([&] {
            const auto now = platform::ProcessMemory::backgroundReleasesAsked();
            return now > asked && platform::ProcessMemory::backgroundReleasesServed() >= now;
        }));
    }
}

TEST(EditedExport, NeverOverwritesAFile)
{
    test::TempDir dir;
    const auto source = movie(dir, "screen.mov", kQuadrants, 1);
    const auto output = dir / "taken.mp4";
    std::ofstream(output) << "mine";
    const auto result = edited({ .screenAsset = source, .outputURL = output });
    ASSERT_TRUE(std::holds_alternative<ExportError>(result));
    EXPECT_NE(errorOf(result).find(output.string()), std::string::npos) << errorOf(result);
    EXPECT_EQ(std::filesystem::file_size(output), 4u);
}

TEST(EditedExport, RefusesAScreenMovieItCannotShowAndLeavesOutACameraWithoutPicture)
{
    test::TempDir dir;
    const auto soundOnly = dir / "sound.m4a";
    ASSERT_TRUE(test::makeFixture({ "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000",
        "-t", "1", "-c:a", "aac", soundOnly.string() }));
    const auto garbage = dir / "garbage.mov";
    std::ofstream(garbage) << "not a movie";
    struct Case {
        std::filesystem::path screen;
        std::string domain;
        std::optional<ExportError::Kind> kind;
    };
    const std::vector<Case> cases {
        { dir / "missing.mov", ExportError::kMediaDomain, std::nullopt },
        { garbage, ExportError::kMediaDomain, std::nullopt },
        { soundOnly, ExportError::kExporterDomain, ExportError::Kind::invalidAssets },
    };
    for (const auto& c : cases) {
        const auto output = dir / ("out-" + c.screen.stem().string() + ".mp4");
        std::vector<double> progress;
        const auto result = edited({ .screenAsset = c.screen, .outputURL = output }, &progress);
        ASSERT_TRUE(std::holds_alternative<ExportError>(result)) << c.screen;
        EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), 0)
            << "refused before it began: no end of progress";
        const auto& error = std::get<ExportError>(result);
        EXPECT_EQ(error.domain, c.domain) << c.screen;
        EXPECT_EQ(error.kind, c.kind) << c.screen;
        EXPECT_NE(error.message.find(c.screen.filename().string()), std::string::npos)
            << error.message;
        EXPECT_FALSE(std::filesystem::exists(output)) << c.screen;
    }

    // A camera file with sound but no picture: the screen is exported, with no camera on it.
    const auto source = movie(dir, "screen.mov", kQuadrants, 0);
    const auto output = dir / "out.mp4";
    const auto result
        = edited({ .screenAsset = source, .cameraAsset = soundOnly, .outputURL = output });
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
    EXPECT_TRUE(test::near(test::pixelAt(output, 1.0, 240, 135), Qt::white, 10));
}

// The disk fills while the sound and the pictures are written: the export fails, whichever
// of the two meets it first, at once and without a file left behind.
TEST(EditedExport, AFullDiskFailsAnExportWithSoundAndLeavesNoFile)
{
    test::TempDir dir;
    const auto source = movie(
        dir, "noise.mov", "nullsrc=s=320x180:r=60:d=2,geq=lum='random(1)*255':cb=128:cr=128", 1);
    const auto output = dir / "out.mp4";
    rlimit original {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit small { 256 * 1024, original.rlim_max };
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<double> progress;
    const auto result = edited({ .screenAsset = source, .outputURL = output }, &progress);
    ::setrlimit(RLIMIT_FSIZE, &original);
    ASSERT_TRUE(std::holds_alternative<ExportError>(result));
    EXPECT_EQ(std::get<ExportError>(result).kind, ExportError::Kind::exportFailed)
        << errorOf(result);
    EXPECT_FALSE(std::filesystem::exists(output));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0) << "a failure that began ends its progress too";
}

// The sound stops reading a second in while every picture still reads: the export fails with
// the sound's error, leaves no file and leaves the source as it was.
TEST(EditedExport, SoundThatFailsWhileThePicturesGoOnFailsTheExportAndLeavesNoFile)
{
    test::TempDir dir;
    const auto source = test::movieWithSoundBrokenFrom(dir / "broken.mp4", 4, 1.0);
    ASSERT_FALSE(source.empty());
    const auto before = test::runProgram({ "md5sum", source.string() }).output;
    const auto output = dir / "out.mp4";
    const auto result = edited({ .screenAsset = source, .outputURL = output });
    ASSERT_TRUE(std::holds_alternative<ExportError>(result));
    EXPECT_EQ(std::get<ExportError>(result).kind, ExportError::Kind::exportFailed)
        << errorOf(result);
    EXPECT_NE(errorOf(result).find("Cannot read the audio"), std::string::npos) << errorOf(result);
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_EQ(test::runProgram({ "md5sum", source.string() }).output, before);
}

// The mixed audio export takes seven endings, in either case; any other is refused with an
// error that names all seven, before anything is read or written.
TEST(AudioMixExport, AnEndingItDoesNotWriteIsRefusedNamingEveryOne)
{
    test::TempDir dir;
    const auto exported = [&](const std::string& name) {
        return finished<ExportResult>([&](auto, auto completion) {
            return AudioMixExporter::exportMix({ .outputURL = dir / name }, completion);
        });
    };
    for (const char* name : { "mix.m4a", "mix.mp4", "mix.mov", "mix.flac", "mix.opus", "mix.ogg",
             "mix.oga", "MIX.OGA" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(AudioMixExporter::containerFor(name));
        // Past the ending: there is only no sound to export.
        EXPECT_EQ(errorOf(exported(name)), "There is no audio to export");
    }
    for (const char* name : { "mix.wav", "mix", "mix.m4a.part" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(AudioMixExporter::containerFor(name));
        EXPECT_EQ(errorOf(exported(name)),
            "Cannot write an audio file with the extension \""
                + std::filesystem::path(name).extension().string()
                + "\": use .m4a, .mp4, .mov, .flac, .opus, .ogg or .oga");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(MergedExport, JoinsTheSegmentsInListOrderWithTheirOverlays)
{
    test::TempDir dir;
    const auto source = movie(dir, "clip.mov", kColourPerSecond, 2, 4);
    // White, then red, then half a second of blue.
    MergedVideoExporter::Request request { .source = source,
        .segments = { { 3, 4 }, { 0, 1 }, { 2, 2.5 }, { 1, 1 } },
        .outputURL = dir / "merged.mov" };
    request.workers = 2;
    auto result = finished<ExportResult>(
        [&](auto p, auto c) { return MergedVideoExporter::exportMerged(request, p, c); });
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
    auto video = test::streamsOf(test::probeMovie(request.outputURL), "video");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_NEAR(test::numberOf(video[0]["duration"]), 2.5, 1.0 / 60 + 1e-6);
    EXPECT_EQ(test::streamsOf(test::probeMovie(request.outputURL), "audio").size(), 1u);
    EXPECT_NEAR(loudness(request.outputURL), kToneLoudness, 0.015);
    EXPECT_TRUE(test::near(test::pixelAt(request.outputURL, 0.5, 160, 90), Qt::white, 12));
    EXPECT_TRUE(test::near(test::pixelAt(request.outputURL, 1.5, 160, 90), Qt::red, 12));
    EXPECT_TRUE(test::near(test::pixelAt(request.outputURL, 2.2, 160, 90), Qt::blue, 12));

    // With the cursor drawn, the first second (the recording's third) has the cursor of the
    // recording's third second.
    RecordingMetadata metadata;
    metadata.cursorPositions
        = { CursorPosition(0, { 0.25, 0.25 }), CursorPosition(1.999, { 0.25, 0.25 }),
              CursorPosition(2, { 0.75, 0.75 }), CursorPosition(4, { 0.75, 0.75 }) };
    request.segments = { { 2, 3 }, { 0, 1 } };
    request.metadata = metadata;
    request.cursorOverlaySettings = steadyCursor();
    request.outputURL = dir / "cursor.mov";
    result = finished<ExportResult>(
        [&](auto p, auto c) { return MergedVideoExporter::exportMerged(request, p, c); });
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
    EXPECT_GT(test::pixelAt(request.outputURL, 0.5, 241, 139).red(), 150); // arrow on blue
    EXPECT_TRUE(test::near(test::pixelAt(request.outputURL, 0.5, 81, 49), Qt::blue, 16));
    EXPECT_GT(test::pixelAt(request.outputURL, 1.5, 81, 49).green(), 150); // arrow on red
}

TEST(PassthroughExport, CopiesFromTheInPointWithoutReencoding)
{
    test::TempDir dir;
    const auto source = movie(dir, "clip.mov", kColourPerSecond, 1, 4);
    const auto target = dir / "trimmed.mov";
    auto result = finished<ExportResult>([&](auto p, auto c) {
        return PassthroughExporter::exportTrimmed(
            source, target, platform::ContainerType::quickTime, 1.5, 3.5, p, c);
    });
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
    const auto probe = test::probeMovie(target, true);
    const auto video = test::streamsOf(probe, "video");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]["codec_name"], "h264");
    EXPECT_NEAR(test::numberOf(probe["format"]["duration"]), 2.0, 1.0 / 60 + 0.03);
    // Playback starts at the in point: green first, then blue, then white.
    EXPECT_TRUE(test::near(test::pixelAt(target, 0.1, 160, 90), Qt::green, 12));
    EXPECT_TRUE(test::near(test::pixelAt(target, 1.0, 160, 90), Qt::blue, 12));
    EXPECT_TRUE(test::near(test::pixelAt(target, 1.8, 160, 90), Qt::white, 12));

    // Per segment: one file each, in order, numbered.
    const std::vector<PassthroughExporter::Part> parts { { 0.0, 1.0, dir / "clip - Part 1.mov" },
        { 2.0, 3.0, dir / "clip - Part 2.mov" } };
    const auto segments = finished<SegmentsExportResult>([&](auto p, auto c) {
        return PassthroughExporter::exportSegments(
            source, parts, platform::ContainerType::quickTime, p, c);
    });
    ASSERT_TRUE(std::holds_alternative<std::vector<std::filesystem::path>>(segments));
    EXPECT_EQ(std::get<std::vector<std::filesystem::path>>(segments).size(), 2u);
    EXPECT_TRUE(test::near(test::pixelAt(parts[1].target, 0.5, 160, 90), Qt::blue, 12));
    // The same again finds its files: an error naming one, nothing overwritten.
    const auto again = finished<SegmentsExportResult>([&](auto p, auto c) {
        return PassthroughExporter::exportSegments(
            source, parts, platform::ContainerType::quickTime, p, c);
    });
    ASSERT_TRUE(std::holds_alternative<ExportError>(again));
    EXPECT_NE(std::get<ExportError>(again).message.find("Part 1.mov"), std::string::npos);
}

// A recording of ours has B-frames: a picture shown before the out point may refer to one shown
// after it, which the copy must carry without showing.
TEST(PassthroughExport, EveryPictureOfACopyDecodesAsInTheSourceAndTheCopyLastsTheRange)
{
    test::TempDir dir;
    const auto source = dir / "recording.mov";
    ASSERT_TRUE(test::makeFixture({ "-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=20", "-f",
        "lavfi", "-i", "sine=frequency=440:sample_rate=48000:d=20", "-c:v", "libx264", "-preset",
        "superfast", "-profile:v", "high", "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac",
        source.string() }));
    const auto trimmed = dir / "trimmed.mov";
    auto result = finished<ExportResult>([&](auto p, auto c) {
        return PassthroughExporter::exportTrimmed(
            source, trimmed, platform::ContainerType::quickTime, 12.3, 17.7, p, c);
    });
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
    expectExactCopy(source, trimmed, 12.3, 17.7);
    EXPECT_EQ(pictures(trimmed).size(), 162u);

    // Parts that end inside a group of pictures and right at the movie's end, as MPEG-4.
    const std::vector<PassthroughExporter::Part> parts {
        { 0.5, 3.25, dir / "recording - Part 1.mp4" }, { 7.1, 9.9, dir / "recording - Part 2.mp4" },
        { 18.4, 20.0, dir / "recording - Part 3.mp4" }
    };
    const auto segments = finished<SegmentsExportResult>([&](auto p, auto c) {
        return PassthroughExporter::exportSegments(
            source, parts, platform::ContainerType::mpeg4, p, c);
    });
    ASSERT_TRUE(std::holds_alternative<std::vector<std::filesystem::path>>(segments));
    for (const auto& part : parts)
        expectExactCopy(source, part.target, part.start, part.end);

    // A range past the end is refused and leaves no file; one that runs past it ends there.
    const auto beyond = dir / "beyond.mov";
    result = finished<ExportResult>([&](auto p, auto c) {
        return PassthroughExporter::exportTrimmed(
            source, beyond, platform::ContainerType::quickTime, 70, 80, p, c);
    });
    ASSERT_TRUE(std::holds_alternative<ExportError>(result));
    EXPECT_NE(errorOf(result).find("after the end of the movie"), std::string::npos)
        << errorOf(result);
    EXPECT_FALSE(std::filesystem::exists(beyond));
    const auto tail = dir / "tail.mov";
    result = finished<ExportResult>([&](auto p, auto c) {
        return PassthroughExporter::exportTrimmed(
            source, tail, platform::ContainerType::quickTime, 18.5, 25, p, c);
    });
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
    expectExactCopy(source, tail, 18.5, 20.0);
}

// Read back, our recordings' pictures carry no duration: a copy still shows its last picture
// until the out point, or, running past the end, as long as the recording does, beside its
// sound.
TEST(PassthroughExport, ACopyOfOurRecordingKeepsEveryPictureOfTheRangeToItsEnd)
{
    test::TempDir dir;
    const auto source = writtenRecording(dir, 8);
    const auto packets = videoPackets(source);
    ASSERT_GT(packets.size(), 150u);
    std::vector<double> times;
    for (const auto& packet : packets)
        times.push_back(packet.first);
    std::sort(times.begin(), times.end());
    // An out point between two pictures where each picture shown before it is decoded before
    // each one shown after it: the copy then holds no picture past it, and its last picture's
    // own span must end the picture.
    double out = 0;
    for (std::size_t k = times.size() / 2; k + 1 < times.size() && out == 0; ++k) {
        const double boundary = (times[k] + times[k + 1]) / 2;
        double lastBefore = -1, firstAfter = 1e9;
        for (const auto& [pts, dts] : packets)
            (pts < boundary ? lastBefore : firstAfter)
                = pts < boundary ? std::max(lastBefore, dts) : std::min(firstAfter, dts);
        if (lastBefore < firstAfter)
            out = boundary;
    }
    ASSERT_GT(out, 3.4);
    // In points on a picture: FFmpeg's reader starts a copy whose edit list begins inside a
    // picture at the next one, which players that follow the edit list show later.
    const auto pictureFrom
        = [&](double time) { return *std::lower_bound(times.begin(), times.end(), time); };
    const auto probe = test::probeMovie(source);
    const auto video = test::streamOf(probe, "video");
    const double pictureEnd
        = test::numberOf(video["start_time"]) + test::numberOf(video["duration"]);
    const double end = test::numberOf(probe["format"]["duration"]);

    const struct {
        const char* name;
        double in, out, pictureEnd;
    } cases[] = { { "inside.mov", pictureFrom(out - 3.4), out, out },
        { "tail.mov", pictureFrom(7.5), 30, pictureEnd } };
    for (const auto& c : cases) {
        const auto copy = dir / c.name;
        const auto result = finished<ExportResult>([&](auto p, auto done) {
            return PassthroughExporter::exportTrimmed(
                source, copy, platform::ContainerType::quickTime, c.in, c.out, p, done);
        });
        ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << errorOf(result);
        expectExactCopy(source, copy, c.in, std::min(c.out, end));
        const auto copied = test::probeMovie(copy);
        const double picture = test::numberOf(test::streamOf(copied, "video")["duration"]);
        const double sound = test::numberOf(test::streamOf(copied, "audio")["duration"]);
        EXPECT_NEAR(picture, c.pictureEnd - c.in, 2e-3) << c.name;
        EXPECT_NEAR(picture, sound, 1.0 / 30) << c.name;
    }
}

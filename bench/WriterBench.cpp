// Feeds moving BGRA frames and a tone through MediaWriter as an offline writer does, waiting
// for room in the writer's queue (a picture handed over while it is full would be let go, as a
// live recording's is, and the movie would hold fewer than were counted), then finishes the
// file; then has the ffmpeg program do the same job on the same frames, with the same encoder,
// preset and bit rate, and prints both figures side by side: frames per second, CPU time per
// frame and peak resident memory, with the machine's cores and load.
//
//   writer_bench --output FILE --seconds S --width W --height H --fps F
//                [--codec h264|h265|prores4444] [--audio-tracks 0|1|2] [--no-ffmpeg]
//
// Both read the frames from one raw file (in the page cache after it is written), one copy
// per frame, as capture copies each grab into a pooled buffer: neither side holds the whole
// input in memory. The frames of each figure are those each movie decodes to (MovieFrames); a
// movie with fewer than S × F ends the run with exit status 1 and says so.

#include "BenchChild.h"
#include "BenchCores.h"
#include "MovieFrames.h"
#include "platform/core/PixelBufferPool.h"
#include "platform/writer/X264Options.h"
#include "writing/MediaWriter.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace qv;
using platform::MediaTime;

namespace {

constexpr int kDistinctFrames = 16;

int usage()
{
    std::fprintf(stderr,
        "usage: writer_bench --output FILE --seconds S --width W --height H "
        "--fps F [--codec h264|h265|prores4444] [--audio-tracks 0|1|2] "
        "[--no-ffmpeg]\n");
    return 2;
}

double seconds(const rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage);
}

std::string loadAverage()
{
    double load[3] = { 0, 0, 0 };
    if (getloadavg(load, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// A bar sweeping across a gradient, so the encoder sees motion every frame.
void paintFrame(platform::PixelBuffer& pixels, int index, int count)
{
    const int w = pixels.width();
    const int h = pixels.height();
    const int barX = (w * index) / count;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = pixels.row(y);
        for (int x = 0; x < w; ++x) {
            const bool bar = x >= barX && x < barX + w / 16;
            row[4 * x + 0] = bar ? 255 : static_cast<uint8_t>(x * 255 / w);
            row[4 * x + 1] = bar ? 255 : static_cast<uint8_t>(y * 255 / h);
            row[4 * x + 2] = bar ? 255 : static_cast<uint8_t>((x + y + index * 4) & 0xff);
            row[4 * x + 3] = 255;
        }
    }
}

// Tightly packed BGRA frames, one after another, as ffmpeg's rawvideo input reads them.
bool writeRawFrames(const std::filesystem::path& path, int w, int h)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    platform::PixelBuffer pixels(w, h);
    const size_t lineBytes = static_cast<size_t>(w) * 4;
    bool ok = true;
    for (int i = 0; i < kDistinctFrames && ok; ++i) {
        paintFrame(pixels, i, kDistinctFrames);
        for (int y = 0; y < h && ok; ++y)
            ok = ::write(fd, pixels.row(y), lineBytes) == static_cast<ssize_t>(lineBytes);
    }
    return ::close(fd) == 0 && ok;
}

bool readRawFrame(int fd, int index, platform::PixelBuffer& pixels)
{
    const size_t lineBytes = static_cast<size_t>(pixels.width()) * 4;
    const off_t frameBytes = static_cast<off_t>(lineBytes) * pixels.height();
    const off_t at = frameBytes * index;
    if (static_cast<size_t>(pixels.stride()) == lineBytes)
        return ::pread(fd, pixels.data(), static_cast<size_t>(frameBytes), at) == frameBytes;
    for (int y = 0; y < pixels.height(); ++y)
        if (::pread(fd, pixels.row(y), lineBytes, at + static_cast<off_t>(lineBytes) * y)
            != static_cast<ssize_t>(lineBytes))
            return false;
    return true;
}

struct Figures {
    int frames = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long peakRssKB = 0;
};

void print(const char* who, const Figures& f)
{
    std::printf(
        "%-7s frames in the movie %d, seconds %.3f, fps %.1f, cpu %.3f s, cpu per frame %.2f ms, "
        "peak rss %.0f MB\n",
        who, f.frames, f.wallSeconds, f.frames / f.wallSeconds, f.cpuSeconds,
        1000 * f.cpuSeconds / f.frames, f.peakRssKB / 1024.0);
}

struct Job {
    std::string output;
    std::string codec = "h264";
    double seconds = 0;
    int width = 0;
    int height = 0;
    int fps = 0;
    int audioTracks = 1;
    bool ffmpeg = true;
    std::filesystem::path rawFrames;
};

int64_t videoBitRate(const Job& job)
{
    return MediaWriter::calculateBitrate(job.width, job.height, job.fps, VideoQuality::high,
        job.codec == "h265" ? VideoEncoder::h265 : VideoEncoder::h264);
}

std::optional<Figures> runOurs(const Job& job)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();

    MediaWriter::WriterConfiguration config;
    config.outputURL = job.output;
    config.outputFormat
        = job.output.size() > 4 && job.output.substr(job.output.size() - 4) == ".mp4"
        ? OutputFormat::mp4
        : OutputFormat::mov;
    MediaWriter::WriterConfiguration::VideoSettings video;
    video.width = job.width;
    video.height = job.height;
    video.frameRate = job.fps;
    video.codec = job.codec == "h265" ? VideoEncoder::h265 : VideoEncoder::h264;
    video.quality = VideoQuality::high;
    video.colorSpace
        = MediaWriter::WriterConfiguration::VideoSettings::ColorSpaceSettings { "ITU_R_709_2",
              "ITU_R_709_2", "ITU_R_709_2" };
    if (job.codec == "prores4444") {
        video.hasAlphaChannel = true;
        video.alphaCodec = AlphaVideoCodec::proRes4444;
    }
    config.videoSettings = video;
    config.separateAudioTracks = job.audioTracks == 2;

    MediaWriter writer;
    // Every picture reaches the movie: the feed waits for room instead.
    writer.setThinsVideoWhenBehind(false);
    try {
        writer.configure(config);
        writer.startWriting();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer_bench: %s\n", e.what());
        return std::nullopt;
    }

    const int fd = ::open(job.rawFrames.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror("writer_bench: frames");
        return std::nullopt;
    }
    // Sized like the screen grabber's pool.
    platform::PixelBufferPool pool(job.width, job.height, 6);
    const int audioPerFrame = 48000 / job.fps;
    const int total = static_cast<int>(std::lround(job.seconds * job.fps));
    writer.startSession(MediaTime::zero());
    for (int i = 0; i < total && !writer.hasFailed(); ++i) {
        const MediaTime pts(i, job.fps);
        auto pixels = pool.acquire();
        if (!readRawFrame(fd, i % kDistinctFrames, *pixels)) {
            std::perror("writer_bench: frames");
            break;
        }
        if (!writer.appendVideoPixelBufferWaiting(std::move(pixels), pts))
            break; // the writer failed: its finish says why
        for (int track = 0; track < job.audioTracks; ++track) {
            auto pcm = std::make_shared<platform::AudioPCMBuffer>(48000, 2, audioPerFrame);
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < audioPerFrame; ++s)
                    pcm->channel(c)[s] = static_cast<float>(
                        0.2 * std::sin(2 * M_PI * 440 * (double(i) / job.fps + s / 48000.0)));
            auto buffer = platform::SampleBuffer::audio(pcm, pts);
            while (!writer.appendAudioBuffer(buffer, track) && !writer.hasFailed())
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    ::close(fd);
    try {
        writer.finishWritingAndWait();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer_bench: %s\n", e.what());
        return std::nullopt;
    }
    Figures f;
    f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpuSeconds = cpuSeconds() - cpuStart;
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    f.peakRssKB = usage.ru_maxrss;
    return f;
}

std::vector<std::string> ffmpegArguments(const Job& job, const std::string& output)
{
    const int total = static_cast<int>(std::lround(job.seconds * job.fps));
    const std::string size = std::to_string(job.width) + "x" + std::to_string(job.height);
    std::vector<std::string> a = { "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
        "-f", "rawvideo", "-pix_fmt", "bgra", "-video_size", size, "-framerate",
        std::to_string(job.fps), "-stream_loop", "-1", "-i", job.rawFrames.string() };
    // The tone comes from a filter graph, not a second input: with two inputs ffmpeg reads
    // each on a thread of its own and spends seconds of system time moving the frames across.
    std::string tones;
    const std::string duration = std::to_string(static_cast<double>(total) / job.fps);
    for (int track = 0; track < job.audioTracks; ++track)
        tones += (track ? ";" : "") + std::string("sine=frequency=440:sample_rate=48000:duration=")
            + duration + "[a" + std::to_string(track) + "]";
    if (!tones.empty())
        a.insert(a.end(), { "-filter_complex", tones });
    a.insert(a.end(), { "-map", "0:v" });
    for (int track = 0; track < job.audioTracks; ++track)
        a.insert(a.end(), { "-map", "[a" + std::to_string(track) + "]" });
    a.insert(a.end(), { "-frames:v", std::to_string(total) });
    const bool prores = job.codec == "prores4444";
    // The same matrix and range the writer converts to.
    a.insert(a.end(),
        { "-vf",
            std::string("scale=out_color_matrix=bt709:out_range=tv,format=")
                + (prores ? "yuva444p10le" : "yuv420p"),
            "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-g",
            std::to_string(job.fps) });
    platform::VideoTrackSettings track;
    track.width = job.width;
    track.height = job.height;
    track.frameRate = job.fps;
    if (job.codec == "h264") {
        a.insert(a.end(),
            { "-c:v", "libx264", "-preset", platform::X264Options::preset(track), "-profile:v",
                "high", "-slices", std::to_string(platform::X264Options::slices(job.height)),
                "-b:v", std::to_string(videoBitRate(job)) });
    } else if (job.codec == "h265") {
        a.insert(a.end(),
            { "-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
                "-tag:v", "hvc1", "-b:v", std::to_string(videoBitRate(job)) });
    } else {
        a.insert(a.end(), { "-c:v", "prores_ks", "-profile:v", "4444", "-vendor", "apl0" });
    }
    if (job.audioTracks > 0)
        a.insert(a.end(), { "-c:a", "aac", "-b:a", "128000", "-ac", "2" });
    // An ordinary movie with its index in front, as the writer's finish leaves it.
    a.insert(a.end(), { "-movflags", "+faststart", output });
    return a;
}

std::optional<Figures> runFFmpeg(const Job& job, const std::string& output)
{
    // A 4K encode on a loaded machine makes a few frames a second: a second a frame at most.
    const auto run = bench::runChild(
        ffmpegArguments(job, output), bench::referenceTimeLimit(job.seconds * job.fps));
    if (!run.ok()) {
        std::fprintf(stderr, "writer_bench: %s\n", run.error.c_str());
        return std::nullopt;
    }
    Figures f;
    f.wallSeconds = run.wallSeconds;
    f.cpuSeconds = run.cpuSeconds;
    f.peakRssKB = run.peakRssKB;
    return f;
}

// Counts the frames that `movie` decodes to into `figures`; false, saying why, when it holds
// fewer than the job asked for.
bool countFrames(const char* who, const std::string& movie, const Job& job, Figures& figures)
{
    const auto frames
        = bench::framesInMovie(movie, std::lround(job.seconds * job.fps), job.seconds);
    figures.frames = static_cast<int>(frames.count);
    if (frames.ok())
        return true;
    std::fprintf(stderr, "writer_bench: %s: %s\n", who, frames.error.c_str());
    return false;
}

std::string besideOutput(const std::string& output, const std::string& tag)
{
    std::filesystem::path p(output);
    return (p.parent_path() / (p.stem().string() + tag + p.extension().string())).string();
}

} // namespace

int main(int argc, char** argv)
{
    Job job;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--no-ffmpeg") {
            job.ffmpeg = false;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        if (key == "--output")
            job.output = value;
        else if (key == "--seconds")
            job.seconds = std::atof(value);
        else if (key == "--width")
            job.width = std::atoi(value);
        else if (key == "--height")
            job.height = std::atoi(value);
        else if (key == "--fps")
            job.fps = std::atoi(value);
        else if (key == "--codec")
            job.codec = value;
        else if (key == "--audio-tracks")
            job.audioTracks = std::atoi(value);
        else
            return usage();
    }
    if (job.output.empty() || job.seconds <= 0 || job.width <= 0 || job.height <= 0 || job.fps <= 0
        || job.audioTracks < 0 || job.audioTracks > 2
        || (job.codec != "h264" && job.codec != "h265" && job.codec != "prores4444"))
        return usage();

    const unsigned cores = qv::bench::cores();
    const std::string loadBefore = loadAverage();
    job.rawFrames = besideOutput(job.output, "-frames") + ".raw";
    if (!writeRawFrames(job.rawFrames, job.width, job.height)) {
        std::perror("writer_bench: writing the frames");
        return 1;
    }
    auto ours = runOurs(job);
    std::optional<Figures> theirs;
    const std::string reference = besideOutput(job.output, "-ffmpeg");
    if (ours && job.ffmpeg)
        theirs = runFFmpeg(job, reference);
    std::error_code ignored;
    std::filesystem::remove(job.rawFrames, ignored);
    if (!ours || (job.ffmpeg && !theirs))
        return 1; // the side that failed said why
    const bool counted = countFrames("ours", job.output, job, *ours);
    if (!counted || (theirs && !countFrames("ffmpeg", reference, job, *theirs)))
        return 1;

    const std::string loadAfter = loadAverage();
    print("ours", *ours);
    if (theirs) {
        print("ffmpeg", *theirs);
        std::printf("%s %dx%d@%d: fps %.1f (ffmpeg %.1f), cpu per frame %.2f ms (ffmpeg %.2f, "
                    "ratio %.2f), peak rss %.0f MB (ffmpeg %.0f); %u cores, load average %s "
                    "before, %s after\n",
            job.codec.c_str(), job.width, job.height, job.fps, ours->frames / ours->wallSeconds,
            theirs->frames / theirs->wallSeconds, 1000 * ours->cpuSeconds / ours->frames,
            1000 * theirs->cpuSeconds / theirs->frames,
            (ours->cpuSeconds / ours->frames) / (theirs->cpuSeconds / theirs->frames),
            ours->peakRssKB / 1024.0, theirs->peakRssKB / 1024.0, cores, loadBefore.c_str(),
            loadAfter.c_str());
    } else {
        std::printf("%s %dx%d@%d: fps %.1f, cpu per frame %.2f ms, peak rss %.0f MB; %u cores, "
                    "load average %s before, %s after\n",
            job.codec.c_str(), job.width, job.height, job.fps, ours->frames / ours->wallSeconds,
            1000 * ours->cpuSeconds / ours->frames, ours->peakRssKB / 1024.0, cores,
            loadBefore.c_str(), loadAfter.c_str());
    }
    return 0;
}

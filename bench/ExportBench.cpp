// Times the edited export beside ffmpeg on the same clip, in one run:
//   (a) ffmpeg transcoding the clip with libx264 at the same preset and CRF, at 60 frames a
//       second as the export writes whatever the clip's rate,
//   (b) our plain path (the screen as recorded),
//   (c) our composited export: gradient, padding, corners, shadow, cursor with clicks and
//       motion blur, a camera with its shadow, and a zoom segment; kept as composited.mp4,
//   (d) ffmpeg making an output of the same size and layers (the screen scaled and padded on
//       a canvas, the camera scaled over it) with the same encoder settings,
//   (e) ffmpeg transcoding (c)'s movie as it does the clip in (a): what decoding and encoding
//       that picture costs alone. A zoomed, panned picture costs the encoder more than the
//       still desktop, so (e) over (a) is as low as (c) over (a) can go.
// The composited export runs first in this process, so the peak resident memory read after
// it is its own; it is printed beside ffmpeg's for (d), with both's most threads. --ratio R
// gives the composited export (and (d)) an output of that shape (1 for a square one).
// With --trim A,B it times instead the trimmed export's stream copy of A to B seconds beside
// `ffmpeg -ss A -i CLIP -t (B - A) -c copy`, and keeps the copy as trimmed.mov.
// Without --input it first makes, with ffmpeg, a desktop-like 1080p60 clip (a still desktop, a
// moving test pattern, a tone; B-frames, as recordings have) and a camera clip; for a trim, as
// long as the range needs.
//
// With --studio-cut A,B it times instead only the studio editor's export of the clip with
// [A, B) switched off, beside ffmpeg making the same cut with the same encoder settings, and
// keeps studio.mov.
//
// With --4k it times instead the plain export of a 3840×2160 clip at 60 frames a second beside
// ffmpeg's transcode of it, and prints each one's peak resident memory: this process does
// nothing else, ffmpeg's is read from its own run.
//
// Each export's movie is decoded and its frames counted: one that holds fewer than the clip
// asks for (its length on the 1/60 s grid) fails the run.
//
//   export_bench --seconds S [--input FILE] [--output DIR] [--preset P] [--ratio R]
//   export_bench --trim A,B [--input FILE] [--output DIR]
//   export_bench --seconds S --studio-cut A,B [--input FILE] [--output DIR] [--preset P]
//   export_bench --seconds S --4k [--input FILE] [--output DIR] [--preset P]

#include "BenchChild.h"
#include "BenchCores.h"
#include "BenchSupport.h"
#include "MovieFrames.h"
#include "export/AdvancedVideoExporter.h"
#include "export/ExportZoom.h"
#include "export/PassthroughExporter.h"
#include "export/RoundedCameraCompositor.h"
#include "platform/core/ProcessMemory.h"
#include "platform/playback/Asset.h"
#include "ui/studio/StudioEditorViewModel.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace qv;
namespace fs = std::filesystem;

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: export_bench --seconds S [--input FILE] [--output DIR] [--preset P] "
        "[--ratio R]\n"
        "       export_bench --trim A,B [--input FILE] [--output DIR]\n"
        "       export_bench --seconds S --studio-cut A,B [--input FILE] [--output DIR] "
        "[--preset P]\n"
        "       export_bench --seconds S --4k [--input FILE] [--output DIR] [--preset P]\n");
    return 2;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one;
    file >> one;
    return one.empty() ? "?" : one;
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

QString text(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

template <class Work> double timed(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the export that `start` begins to its end; its error, if any.
template <class Start> std::optional<std::string> finished(Start start)
{
    std::optional<ExportResult> result;
    auto job = start([&](ExportResult r) { result = std::move(r); });
    while (!result) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!result)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    job->wait();
    if (auto* error = std::get_if<ExportError>(&*result))
        return error->message;
    return std::nullopt;
}

std::optional<std::string> exportOnce(AdvancedVideoExporter::Request request)
{
    return finished([&](auto completion) {
        return AdvancedVideoExporter::exportVideo(std::move(request), {}, completion);
    });
}

RecordingMetadata decoratedMetadata(double seconds)
{
    RecordingMetadata metadata;
    metadata.duration = seconds;
    // The pointer sweeps over the screen and back every four seconds, clicking each second.
    for (int i = 0; i <= int(seconds * 30); ++i) {
        const double t = i / 30.0;
        const double phase = std::fmod(t, 4.0) / 4.0;
        const double x = 0.1 + 0.8 * (phase < 0.5 ? 2 * phase : 2 - 2 * phase);
        metadata.cursorPositions.emplace_back(t, platform::Point { x, 0.3 + 0.2 * std::sin(t) });
    }
    for (int s = 1; s < int(seconds); ++s)
        metadata.cursorClicks.emplace_back(
            double(s), platform::Point { 0.5, 0.5 }, ClickType::leftClick);
    ZoomSegment zoom(seconds * 0.3, seconds * 0.6, 2.0);
    zoom.followCursor = true;
    metadata.zoomSegments = { zoom };
    return metadata;
}

template <class Done> void spinUntil(Done done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The frames an export of `clip` writes: its length on the 1/60 s grid; 0 when it cannot be read.
std::int64_t exportFrames(const fs::path& clip)
{
    const auto asset = platform::Asset::make(clip);
    if (!asset)
        return 0;
    const auto facts = asset->load();
    const auto* info = std::get_if<platform::AssetInfo>(&facts);
    return info && info->duration.isValid() ? ExportZoom::frameCount(info->duration.seconds()) : 0;
}

// ffmpeg's transcode of `clip` into `movie` with the export's settings (libx264 at the preset
// and CRF 18, 60 frames a second, AAC at 192 kbit/s, the index in front); none, saying why,
// when it failed. A 4K encode takes many times its length on a small machine.
std::optional<bench::ChildRun> ffmpegTranscode(
    const fs::path& clip, const fs::path& movie, const std::string& preset, double seconds)
{
    auto run = bench::runChild(
        { "ffmpeg", "-v", "error", "-nostdin", "-y", "-i", clip.string(), "-r", "60", "-c:v",
            "libx264", "-preset", preset, "-crf", "18", "-pix_fmt", "yuv420p", "-c:a", "aac",
            "-b:a", "192k", "-movflags", "+faststart", movie.string() },
        bench::referenceTimeLimit(30 * seconds));
    if (!run.ok()) {
        std::fprintf(stderr, "export_bench: %s\n", run.error.c_str());
        return std::nullopt;
    }
    return run;
}

// Our plain export of `clip` (the screen as recorded) into `movie`.
AdvancedVideoExporter::Request plainExport(
    const fs::path& clip, const fs::path& movie, const std::string& preset)
{
    AdvancedVideoExporter::Request plain;
    plain.screenAsset = clip;
    plain.cursorOverlaySettings.enabled = false;
    plain.outputURL = movie;
    plain.encoderPreset = preset;
    return plain;
}

struct Measured {
    double seconds = 0, cpu = 0;
    long long frames = 0; // in its movie
    long threads = 0; // the most this process ran meanwhile
};

// ffmpeg making what the composited export makes, as far as its filters go: the screen scaled
// into the canvas with a margin on every side, the camera scaled into its top right corner,
// with the export's encoder settings, into `movie` of `size`.
std::optional<bench::ChildRun> ffmpegComposed(const fs::path& clip,
    const std::optional<fs::path>& camera, const fs::path& movie, QSize size,
    const std::string& preset, double seconds)
{
    const auto even = [](double value) { return std::to_string(2 * int(value / 2)); };
    const std::string w = std::to_string(size.width()), h = std::to_string(size.height());
    const double margin = 0.1 * std::min(size.width(), size.height());
    std::string graph = "color=c=0x4d4de6:s=" + w + "x" + h + ":r=60[canvas];[0:v]scale=w="
        + even(size.width() - 2 * margin) + ":h=" + even(size.height() - 2 * margin)
        + ":force_original_aspect_ratio=decrease[screen];[canvas][screen]overlay=x=(W-w)/2:y=(H-h)/"
          "2:shortest=1";
    if (camera)
        graph += "[laid];[1:v]scale=w=" + even(0.2 * size.width())
            + ":h=-2[camera];[laid][camera]overlay=x=W-w-" + even(margin) + ":y=" + even(margin)
            + ":eof_action=pass";
    graph += "[v]";
    std::vector<std::string> argv { "ffmpeg", "-v", "error", "-nostdin", "-y", "-i",
        clip.string() };
    if (camera) {
        argv.push_back("-i");
        argv.push_back(camera->string());
    }
    for (const std::string& arg :
        { std::string("-filter_complex"), graph, std::string("-map"), std::string("[v]"),
            std::string("-map"), std::string("0:a?"), std::string("-r"), std::string("60"),
            std::string("-c:v"), std::string("libx264"), std::string("-preset"), preset,
            std::string("-crf"), std::string("18"), std::string("-pix_fmt"), std::string("yuv420p"),
            std::string("-c:a"), std::string("aac"), std::string("-b:a"), std::string("192k"),
            std::string("-movflags"), std::string("+faststart"), movie.string() })
        argv.push_back(arg);
    auto run = bench::runChild(argv, bench::referenceTimeLimit(30 * seconds));
    if (!run.ok()) {
        std::fprintf(stderr, "export_bench: %s\n", run.error.c_str());
        return std::nullopt;
    }
    return run;
}

// Runs `request` (`what` names it) to its end and counts its movie's frames, which must be the
// `asked` ones; none, saying why, when it failed or holds fewer.
std::optional<Measured> measuredExport(
    const char* what, const AdvancedVideoExporter::Request& request, std::int64_t asked)
{
    std::optional<std::string> failure;
    Measured measured;
    std::atomic<bool> ended { false };
    std::thread threads([&] {
        // Itself not counted.
        while (!ended.load()) {
            measured.threads = std::max(measured.threads, bench::threadCount(::getpid()) - 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const double cpuBefore = cpuSeconds();
    measured.seconds = timed([&] { failure = exportOnce(request); });
    measured.cpu = cpuSeconds() - cpuBefore;
    ended = true;
    threads.join();
    if (failure) {
        std::fprintf(stderr, "export_bench: %s export failed: %s\n", what, failure->c_str());
        return std::nullopt;
    }
    const auto frames
        = bench::framesInMovie(request.outputURL, asked, ExportZoom::frameTime(asked));
    if (!frames.ok()) {
        std::fprintf(stderr, "export_bench: %s export: %s\n", what, frames.error.c_str());
        return std::nullopt;
    }
    measured.frames = frames.count;
    return measured;
}

// The plain export of a 4K clip beside ffmpeg's transcode of it with the same encoder settings,
// with each one's time, processor time and peak resident memory. Nothing else has run in this
// process (ffmpeg made the clip), so its peak is the export's; ffmpeg's comes from its own run.
int uhdExport(
    const fs::path& clip, const fs::path& output, const std::string& preset, double seconds)
{
    const std::int64_t asked = exportFrames(clip);
    if (asked <= 0) {
        std::fprintf(stderr, "export_bench: cannot read the length of %s\n", clip.c_str());
        return 1;
    }
    const fs::path reference = output / "ffmpeg.mp4";
    const auto ffmpeg = ffmpegTranscode(clip, reference, preset, seconds);
    if (!ffmpeg)
        return 1;
    const auto ours = measuredExport("4K", plainExport(clip, output / "uhd.mp4", preset), asked);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    if (!ours)
        return 1;
    const auto theirs = bench::framesInMovie(reference, 1, seconds);
    if (!theirs.ok()) {
        std::fprintf(stderr, "export_bench: ffmpeg's movie: %s\n", theirs.error.c_str());
        return 1;
    }
    std::error_code error;
    fs::remove(reference, error);
    fs::remove(output / "uhd.mp4", error);
    const double ourFrame = ours->cpu / double(ours->frames);
    const double theirFrame = ffmpeg->cpuSeconds / double(theirs.count);
    std::printf("4K export of %g s at %s: ffmpeg %.2f s (cpu %.1f s, %.2f ms a frame), peak rss "
                "%.0f MB, frames %lld; ours %.2f s (cpu %.1f s, %.2f ms a frame), peak rss %.0f "
                "MB, frames %lld; ratio %.2f, cpu ratio %.2f, cores %u, load %s\n",
        seconds, preset.c_str(), ffmpeg->wallSeconds, ffmpeg->cpuSeconds, 1000 * theirFrame,
        ffmpeg->peakRssKB / 1024.0, theirs.count, ours->seconds, ours->cpu, 1000 * ourFrame,
        usage.ru_maxrss / 1024.0, ours->frames, ours->seconds / ffmpeg->wallSeconds,
        ourFrame / theirFrame, qv::bench::cores(), loadAverage().c_str());
    return 0;
}

// The studio editor's export of `clip` without [a, b), beside ffmpeg's trim and concat with the
// writer's settings (H.264 at CRF 18 and the preset, 60 frames per second, AAC 192 kbit/s when
// the clip has sound, the index in front).
int studioCut(const fs::path& clip, const fs::path& output, double a, double b,
    const std::string& preset, double seconds)
{
    ui::StudioEditorViewModel model;
    model.setRevealsExports(false); // a benchmark opens nothing on the desktop
    model.loadVideo(clip);
    spinUntil([&] { return !model.isLoading(); });
    if (model.duration() <= 0) {
        std::fprintf(stderr, "export_bench: the studio editor cannot load %s\n", clip.c_str());
        return 1;
    }
    const double duration = model.duration();
    model.splitSegment(a);
    model.splitSegment(b);
    for (const auto& segment : model.segments())
        if (segment.startTime() >= a && segment.endTime() <= b)
            model.toggleSegment(segment.id);

    bool withSound = false;
    if (const auto asset = platform::Asset::make(clip)) {
        const auto facts = asset->load();
        if (const auto* info = std::get_if<platform::AssetInfo>(&facts))
            withSound = info->hasAudio();
    }
    std::vector<std::pair<double, double>> kept;
    if (a > 0)
        kept.emplace_back(0, a);
    if (b < duration)
        kept.emplace_back(b, duration);
    std::string graph, inputs;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const std::string range
            = "start=" + std::to_string(kept[i].first) + ":end=" + std::to_string(kept[i].second);
        const std::string n = std::to_string(i);
        graph += "[0:v]trim=" + range + ",setpts=PTS-STARTPTS[v" + n + "];";
        inputs += "[v" + n + "]";
        if (withSound) {
            graph += "[0:a]atrim=" + range + ",asetpts=PTS-STARTPTS[a" + n + "];";
            inputs += "[a" + n + "]";
        }
    }
    graph += inputs + "concat=n=" + std::to_string(kept.size())
        + ":v=1:a=" + (withSound ? "1" : "0") + "[v]" + (withSound ? "[a]" : "");
    QStringList reference { "ffmpeg", "-v", "error", "-y", "-i", text(clip), "-filter_complex",
        text(graph), "-map", "[v]", "-c:v", "libx264", "-preset", text(preset), "-crf", "18", "-r",
        "60", "-pix_fmt", "yuv420p" };
    if (withSound)
        reference << "-map"
                  << "[a]"
                  << "-c:a"
                  << "aac"
                  << "-ar"
                  << "48000"
                  << "-b:a"
                  << "192k";
    reference << "-movflags"
              << "+faststart" << text(output / "ffmpeg.mov");
    const auto ffmpegSeconds = bench::timedRun(reference);
    if (!ffmpegSeconds)
        return 1;

    const fs::path studio = output / "studio.mov";
    const double studioSeconds = timed([&] {
        model.exportVideo(studio);
        spinUntil([&] { return !model.isExporting(); });
    });
    if (model.errorMessage()) {
        std::fprintf(
            stderr, "export_bench: the studio export failed: %s\n", model.errorMessage()->c_str());
        return 1;
    }
    std::error_code error;
    fs::remove(output / "ffmpeg.mov", error);
    std::printf("studio cut [%g, %g) of %g s at %s, cores %u\n", a, b, seconds, preset.c_str(),
        qv::bench::cores());
    std::printf("ffmpeg %.2f s, studio %.2f s, ratio %.2f, load %s\n", *ffmpegSeconds,
        studioSeconds, studioSeconds / *ffmpegSeconds, loadAverage().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The allocator as the app's main sets it up: its peak is the app's.
    platform::ProcessMemory::shareOneArena();
    double seconds = 0;
    std::optional<std::pair<double, double>> trim;
    std::optional<fs::path> input;
    fs::path output = fs::temp_directory_path() / ("export_bench." + std::to_string(::getpid()));
    std::string preset = "veryfast";
    std::optional<std::pair<double, double>> cut;
    bool uhd = false;
    std::optional<double> ratio;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--4k") {
            uhd = true;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        if (arg == "--seconds") {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--trim") {
            double in = 0, out = 0;
            if (std::sscanf(argv[++i], "%lf,%lf", &in, &out) != 2 || !(in >= 0) || !(out > in))
                return usage();
            trim = std::pair { in, out };
        } else if (arg == "--input")
            input = argv[++i];
        else if (arg == "--output")
            output = argv[++i];
        else if (arg == "--preset")
            preset = argv[++i];
        else if (arg == "--ratio") {
            ratio = std::atof(argv[++i]);
            if (!(*ratio > 0))
                return usage();
        } else if (arg == "--studio-cut") {
            double a = 0, b = 0;
            if (std::sscanf(argv[++i], "%lf,%lf", &a, &b) != 2 || !(a >= 0) || !(b > a))
                return usage();
            cut = std::pair(a, b);
        } else
            return usage();
    }
    if (trim)
        seconds = std::ceil(trim->second) + 2; // the clip to trim, when one is made
    if (!(seconds > 0) || (uhd && (trim || cut)) || (ratio && (uhd || trim || cut)))
        return usage();
    QCoreApplication app(argc, argv);
    std::error_code error;
    fs::create_directories(output, error);
    for (const char* name : { "ffmpeg.mp4", "plain.mp4", "composited.mp4", "trimmed.mov",
             "ffmpeg-trimmed.mov", "studio.mov", "ffmpeg.mov", "uhd.mp4" })
        fs::remove(output / name, error);

    const std::string length = std::to_string(seconds);
    const fs::path camera = output / "camera.mp4";
    fs::path clip = input.value_or(output / "desktop.mp4");
    if (!input) {
        // The desktop at 1080p, or twice as large everywhere at 4K.
        const int k = uhd ? 2 : 1;
        const auto px = [k](int pixels) { return std::to_string(k * pixels); };
        const std::string scene = "color=c=0x30343c:s=" + px(1920) + "x" + px(1080)
            + ":r=60:d=" + length + ",drawbox=x=0:y=0:w=" + px(1920) + ":h=" + px(40)
            + ":color=0x202226:t=fill,drawbox=x=" + px(200) + ":y=" + px(140) + ":w=" + px(1100)
            + ":h=" + px(760) + ":color=0xf4f4f4:t=fill[desk];testsrc2=s=" + px(640) + "x" + px(360)
            + ":r=60:d=" + length + "[pattern];[desk][pattern]overlay=x='" + px(300) + "+" + px(200)
            + "*sin(t)':y=" + px(300) + "[v]";
        if (!bench::run({ "ffmpeg", "-v", "error", "-y", "-filter_complex", text(scene), "-f",
                "lavfi", "-i", text("sine=frequency=440:sample_rate=48000:duration=" + length),
                "-map", "[v]", "-map", "0:a", "-c:v", "libx264", "-preset", "veryfast", "-crf",
                "18", "-pix_fmt", "yuv420p", "-g", "120", "-c:a", "aac", text(clip) })
            || !bench::run({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                text("testsrc=s=640x480:r=30:d=" + length), "-c:v", "libx264", "-preset",
                "veryfast", "-pix_fmt", "yuv420p", text(camera) })) {
            std::fprintf(stderr, "export_bench: ffmpeg could not make the clips\n");
            return 1;
        }
    }

    if (cut)
        return studioCut(clip, output, cut->first, cut->second, preset, seconds);
    if (uhd)
        return uhdExport(clip, output, preset, seconds);

    if (trim) {
        const auto [in, out] = *trim;
        char span[32];
        std::snprintf(span, sizeof span, "%.3f", out - in);
        const auto ffmpegTrim
            = bench::timedRun({ "ffmpeg", "-v", "error", "-y", "-ss", text(std::to_string(in)),
                "-i", text(clip), "-t", span, "-c", "copy", text(output / "ffmpeg-trimmed.mov") });
        if (!ffmpegTrim)
            return 1;
        std::optional<std::string> failure;
        const double ours = timed([&] {
            failure = finished([&](auto completion) {
                return PassthroughExporter::exportTrimmed(clip, output / "trimmed.mov",
                    platform::ContainerType::quickTime, in, out, {}, completion);
            });
        });
        if (failure) {
            std::fprintf(stderr, "export_bench: trimmed export failed: %s\n", failure->c_str());
            return 1;
        }
        fs::remove(output / "ffmpeg-trimmed.mov", error);
        std::printf("trim %.2f to %.2f s: ffmpeg -c copy %.3f s, ours %.3f s, ratio %.2f, kept %s, "
                    "cores %u, load %s\n",
            in, out, *ffmpegTrim, ours, ours / *ffmpegTrim, (output / "trimmed.mov").c_str(),
            qv::bench::cores(), loadAverage().c_str());
        return 0;
    }

    const auto ffmpeg = ffmpegTranscode(clip, output / "ffmpeg.mp4", preset, seconds);
    if (!ffmpeg)
        return 1;
    const std::int64_t asked = exportFrames(clip);
    const auto plain = plainExport(clip, output / "plain.mp4", preset);

    AdvancedVideoExporter::Request composited = plain;
    composited.cursorOverlaySettings = CursorOverlaySettings::defaultSettings();
    composited.metadata = decoratedMetadata(seconds);
    if (!input)
        composited.cameraAsset = camera;
    BackgroundSettings gradient;
    gradient.type = StudioBackgroundType::gradient;
    gradient.gradient
        = GradientSettings { { CodableColor(0.2, 0.3, 0.9), CodableColor(0.9, 0.3, 0.5) }, 45,
              std::nullopt };
    composited.backgroundSettings = gradient;
    composited.backgroundEnabled = true;
    composited.outputAspectRatio = ratio;
    composited.outputURL = output / "composited.mp4";
    // First, so that the process's peak after it is the composited export's.
    const auto compositedRun = measuredExport("composited", composited, asked);
    if (!compositedRun)
        return 1;
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto plainRun = measuredExport("plain", plain, asked);
    if (!plainRun)
        return 1;

    QSize size;
    if (const auto asset = platform::Asset::make(clip)) {
        const auto facts = asset->load();
        if (const auto* info = std::get_if<platform::AssetInfo>(&facts); info && info->naturalSize)
            size = RoundedCameraCompositor::outputSizeFor(
                AdvancedVideoExporter::outputSize(*info->naturalSize, ratio));
    }
    const auto composedByFfmpeg
        = ffmpegComposed(clip, composited.cameraAsset ? std::optional(camera) : std::nullopt,
            output / "ffmpeg.mp4", size, preset, seconds);
    if (!composedByFfmpeg)
        return 1;
    const auto recoded
        = ffmpegTranscode(output / "composited.mp4", output / "ffmpeg.mp4", preset, seconds);
    if (!recoded)
        return 1;
    fs::remove(output / "plain.mp4", error);
    fs::remove(output / "ffmpeg.mp4", error);

    // Processor time depends less than wall time on what else the machine runs.
    std::printf("ffmpeg %.2f s (cpu %.1f s), plain %.2f s (cpu %.1f s), composited %.2f s (cpu "
                "%.1f s, %.2f× real time), ratio C/A %.2f, cpu ratio composited/plain %.2f, "
                "cores %u, load %s\n",
        ffmpeg->wallSeconds, ffmpeg->cpuSeconds, plainRun->seconds, plainRun->cpu,
        compositedRun->seconds, compositedRun->cpu, seconds / compositedRun->seconds,
        compositedRun->seconds / ffmpeg->wallSeconds, compositedRun->cpu / plainRun->cpu,
        qv::bench::cores(), loadAverage().c_str());
    std::printf("composited %dx%d: peak rss %.0f MB, threads %ld; ffmpeg's composed transcode "
                "%.2f s (cpu %.1f s), peak rss %.0f MB, threads %ld; cores %u, load %s\n",
        size.width(), size.height(), usage.ru_maxrss / 1024.0, compositedRun->threads,
        composedByFfmpeg->wallSeconds, composedByFfmpeg->cpuSeconds,
        composedByFfmpeg->peakRssKB / 1024.0, composedByFfmpeg->peakThreads, qv::bench::cores(),
        loadAverage().c_str());
    std::printf("ffmpeg's transcode of the composited movie %.2f s (cpu %.1f s): its ratio to "
                "ffmpeg's of the clip %.2f (cpu %.2f), the composited export's to it %.2f (cpu "
                "%.2f)\n",
        recoded->wallSeconds, recoded->cpuSeconds, recoded->wallSeconds / ffmpeg->wallSeconds,
        recoded->cpuSeconds / ffmpeg->cpuSeconds, compositedRun->seconds / recoded->wallSeconds,
        compositedRun->cpu / recoded->cpuSeconds);
    return 0;
}

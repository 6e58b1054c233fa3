// Trimmer windows opened one after the other on a recording package, as the application opens
// them (VideoTrimmerManager), each played for a moment, exported and closed, on the running X
// server, with the resident memory before the first open, during each window and once the app
// is idle after its close:
//
//   trimmer_memory_bench [--opens N] [--seconds S] [--play P] [--package DIR]
//
// (N: 20 by default; S: the package's length, 10 s by default; P: how long each window plays
// before its export, 2 s by default; DIR: a package to open, made with the ffmpeg program when
// it holds none yet: a screen-like 1080p60 H.264 movie with sound as the writer records it, a
// camera movie and cursor metadata with zoom segments.) The window turns the background on and
// keeps the camera in, so the export composes every layer. The allocator is set up as the app's
// main sets it up (ProcessMemory::shareOneArena). One line per window:
//   trimmer I: during rss P MB (peak), idle rss R MB; heap in use U MB, free F MB, arenas A
// (during: the highest of samples every 100 ms from the open to the close; idle: one second
// after the window was deleted; the heap's figures are the C library allocator's.) Then:
//   before the first open B MB, idle after each close from MIN to MAX MB (last LAST), at most
//   D MB above it, rise from the first idle to the last E MB; held while idle: heap in use H MB
//   above the first open's
// The bench fails (exit status 1) when a window does not load, export or close, or when an idle
// figure lies more than 100 MB above the one before the first open.

#include "BenchCores.h"
#include "BenchMemory.h"
#include "BenchSupport.h"
#include "editing/VideoTrimmerViewModel.h"
#include "model/RecordingMetadata.h"
#include "platform/core/ProcessMemory.h"
#include "platform/writer/X264Options.h"
#include "ui/trimmer/SwitchToggle.h"
#include "ui/trimmer/TrimmerSettingsStore.h"
#include "ui/trimmer/VideoTrimmerManager.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace qv;
using bench::heapText;
using bench::megabytes;
namespace fs = std::filesystem;

namespace {

const char* kUsage
    = "usage: trimmer_memory_bench [--opens N] [--seconds S] [--play P] [--package DIR]\n";
constexpr double kIdleBoundMB = 100;

struct Options {
    int opens = 20;
    double seconds = 10;
    double play = 2;
    std::optional<fs::path> package;
};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "trimmer_memory_bench: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--opens")
            o.opens = std::atoi(value().c_str());
        else if (arg == "--seconds")
            o.seconds = std::atof(value().c_str());
        else if (arg == "--play")
            o.play = std::atof(value().c_str());
        else if (arg == "--package")
            o.package = value();
        else
            fail("unknown argument " + arg);
    }
    if (o.opens < 1)
        fail("--opens must be 1 or more");
    if (!(o.seconds >= 2))
        fail("--seconds must be 2 or more");
    if (!(o.play >= 0) || o.play >= o.seconds)
        fail("--play must be 0 or more and shorter than the package");
    return o;
}

// A package as a 1080p60 display recording with the camera leaves it: the writer's x264 settings
// for that size, sound, a 640 × 640 camera at 30 fps, the pointer's path and a zoom segment
// every 4 s.
bool makePackage(const fs::path& folder, double seconds)
{
    fs::create_directories(folder);
    bench::ScreenLikeMovie screen;
    screen.seconds = int(std::ceil(seconds));
    screen.fps = 60;
    screen.preset = QStringLiteral("ultrafast");
    screen.kilobitsPerSecond = 13997;
    screen.slices = platform::X264Options::slices(1080);
    if (!bench::makeScreenLikeMovie(folder / ".screen.mov", screen))
        return false;
    const QString length = QString::number(screen.seconds);
    if (!bench::run({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "testsrc=size=640x640:rate=30:duration=" + length, "-c:v", "libx264", "-preset",
            "veryfast", "-pix_fmt", "yuv420p", "-g", "30",
            QString::fromStdString((folder / ".camera.mov").string()) }))
        return false;
    RecordingMetadata metadata(screen.seconds, { 1920, 1080 }, 60);
    for (int i = 0; i < screen.seconds * 30; ++i) {
        const double t = i / 30.0;
        metadata.cursorPositions.emplace_back(
            t, platform::Point { 0.5 + 0.35 * std::sin(t / 3), 0.5 + 0.35 * std::cos(t / 5) });
    }
    for (double start = 1; start + 2 < screen.seconds; start += 4)
        metadata.zoomSegments.emplace_back(start, start + 2);
    std::ofstream(folder / ".metadata.json") << metadata.encodedJson();
    return true;
}

// The exports beside the package, which each window makes.
std::vector<fs::path> exportsBeside(const fs::path& package)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(package.parent_path(), error))
        if (entry.path().filename().string().find(" (Edited ") != std::string::npos)
            found.push_back(entry.path());
    return found;
}

QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
{
    if (box)
        for (auto* button : box->buttons())
            if (button->text() == text)
                return button;
    return nullptr;
}

struct Sample {
    double duringPeakMB = 0;
    double idleMB = 0;
    platform::ProcessMemory::Heap heap;
};

// Waits in the event loop for `done`, sampling the resident memory into `peakMB` meanwhile.
bool waitSampling(const std::function<bool()>& done, double& peakMB, int timeoutMs)
{
    QElapsedTimer sampled;
    sampled.start();
    peakMB = std::max(peakMB, megabytes(platform::ProcessMemory::residentBytes()));
    return bench::waitFor(
        [&] {
            if (sampled.elapsed() >= 100) {
                sampled.restart();
                peakMB = std::max(peakMB, megabytes(platform::ProcessMemory::residentBytes()));
            }
            return done();
        },
        timeoutMs);
}

// One window: open, load, play, export, close; the idle figures a second after its deletion.
std::optional<Sample> oneTrimmer(const Options& o, const fs::path& movie, std::string& error)
{
    auto& manager = ui::VideoTrimmerManager::shared();
    Sample sample;
    manager.openTrimmer(movie);
    QPointer<ui::VideoTrimmerView> view = manager.trimmer(movie);
    if (!view) {
        error = "the trimmer did not open";
        return std::nullopt;
    }
    if (!waitSampling(
            [&] {
                return !view || view->currentAlert()
                    || (!view->model().isLoading() && view->hasCameraTrack());
            },
            sample.duringPeakMB, 120000)
        || !view || view->model().isLoading()) {
        error = "the recording did not load";
        return std::nullopt;
    }
    if (!view->findChild<ui::SwitchToggle*>(QStringLiteral("backgroundSwitch"))->isChecked())
        view->findChild<ui::SwitchToggle*>(QStringLiteral("backgroundSwitch"))->click();
    view->settings().change([](ui::TrimmerSettings& s) { s.includeCameraInExport = true; });

    if (o.play > 0) {
        view->togglePlayback();
        const double from = view->model().playbackClock().currentTime();
        if (!waitSampling(
                [&] {
                    return !view || view->model().playbackClock().currentTime() >= from + o.play;
                },
                sample.duringPeakMB, int(o.play * 1000) + 60000)
            || !view) {
            error = "the trimmer did not play";
            return std::nullopt;
        }
        view->togglePlayback();
    }

    view->findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
    if (!waitSampling([&] { return !view || view->currentAlert(); }, sample.duringPeakMB, 600000)
        || !view) {
        error = "the export did not end";
        return std::nullopt;
    }
    if (view->currentAlert()->text() != QStringLiteral("Export Successful")) {
        error = "the export failed: " + view->currentAlert()->informativeText().toStdString();
        return std::nullopt;
    }
    buttonNamed(view->currentAlert(), QStringLiteral("OK"))->click();
    if (!waitSampling([&] { return !view || !view->currentAlert(); }, sample.duringPeakMB, 10000)) {
        error = "the alert stayed";
        return std::nullopt;
    }

    // Everything is exported: the close asks nothing, and the manager's window deletes itself.
    manager.closeTrimmer(movie);
    if (!waitSampling([&] { return !view; }, sample.duringPeakMB, 30000)) {
        error = "the closed window was not deleted";
        return std::nullopt;
    }
    bench::waitFor([] { return false; }, 1000);
    sample.idleMB = megabytes(platform::ProcessMemory::residentBytes());
    sample.heap = platform::ProcessMemory::heap();
    return sample;
}

} // namespace

int main(int argc, char** argv)
{
    platform::ProcessMemory::shareOneArena();
    const Options options = parse(argc, argv);
    if (std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);

    const fs::path made = fs::temp_directory_path()
        / ("trimmer_memory_bench." + std::to_string(::getpid())) / "Recording";
    const fs::path package = options.package ? fs::absolute(*options.package) : made;
    if (!fs::exists(package / ".screen.mov")) {
        std::fprintf(stderr, "making a %g s package in %s\n", options.seconds, package.c_str());
        if (!makePackage(package, options.seconds)) {
            std::fprintf(stderr, "trimmer_memory_bench: ffmpeg could not make the package\n");
            return 1;
        }
    }
    const fs::path movie = package / ".screen.mov";
    auto removeExports = [&] {
        std::error_code ignored;
        for (const auto& file : exportsBeside(package))
            fs::remove(file, ignored);
    };
    removeExports();

    bench::waitFor([] { return false; }, 500);
    const double beforeMB = megabytes(platform::ProcessMemory::residentBytes());
    const auto beforeHeap = platform::ProcessMemory::heap();
    std::printf("before the first open: rss %.1f MB; %s\n", beforeMB, heapText(beforeHeap).c_str());
    std::fflush(stdout);

    std::vector<Sample> samples;
    std::string error;
    for (int i = 1; i <= options.opens; ++i) {
        const auto sample = oneTrimmer(options, movie, error);
        removeExports();
        if (!sample)
            break;
        std::printf("trimmer %d: during rss %.1f MB (peak), idle rss %.1f MB; %s\n", i,
            sample->duringPeakMB, sample->idleMB, heapText(sample->heap).c_str());
        std::fflush(stdout);
        samples.push_back(*sample);
    }
    ui::VideoTrimmerManager::shared().discardAllTrimmers();
    if (!options.package) {
        std::error_code ignored;
        fs::remove_all(made.parent_path(), ignored);
    }
    if (!error.empty()) {
        std::fprintf(stderr, "trimmer_memory_bench: %s\n", error.c_str());
        return 1;
    }
    double lowest = samples.front().idleMB, highest = lowest;
    for (const auto& s : samples) {
        lowest = std::min(lowest, s.idleMB);
        highest = std::max(highest, s.idleMB);
    }
    double load[3] = { 0, 0, 0 };
    getloadavg(load, 3);
    std::printf("machine: %u cores, load average %.2f %.2f %.2f\n", qv::bench::cores(), load[0],
        load[1], load[2]);
    std::printf("before the first open %.1f MB, idle after each close from %.1f to %.1f MB (last "
                "%.1f), at most %.1f MB above it, rise from the first idle to the last %.1f MB; "
                "held while idle: heap in use %.1f MB above the first open's\n",
        beforeMB, lowest, highest, samples.back().idleMB, highest - beforeMB,
        samples.back().idleMB - samples.front().idleMB,
        megabytes(samples.back().heap.inUseBytes - beforeHeap.inUseBytes));
    std::fflush(stdout);
    if (highest - beforeMB > kIdleBoundMB) {
        std::fprintf(stderr,
            "trimmer_memory_bench: the idle app holds more than %.0f MB above its figure before "
            "the first open\n",
            kIdleBoundMB);
        return 1;
    }
    return 0;
}

// The trimmer window's scrubbing and playing on a two-minute 1080p60 recording package, on the
// running X server with every preview layer on (background, zoom, cursor, camera picture):
//   trimmer_bench [--package DIR] [--size WxH | --maximized]
// Without --package, or when DIR holds no package yet, it makes one with the ffmpeg program (a
// screen-like H.264 movie as the writer makes a high-quality 1080p60 recording: its preset, slices
// and bit rate, a key frame every second; a camera movie and cursor metadata). It scrubs through
// the model's scrub calls at 60 steps a second, forward and backward at 1× and 8×, with clicks
// between, and for every seek handed to the player measures the time until the preview paints a
// picture within that seek's tolerance (none for the exact seek that ends a drag or a click). Then
// it plays 10 s and counts the pictures painted of those the clock passed. The window is
// 1600 × 1000 unless --size or --maximized (the screen's available area) says otherwise. One
// closing line:
//   window WxH, seeks N, drag p50 A ms p95 B ms, exact p50 C ms p95 D ms, play painted F of G,
//   rss M MB, cores K, load L

#include "BenchCores.h"
#include "BenchSupport.h"
#include "editing/VideoTrimmerViewModel.h"
#include "model/RecordingMetadata.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerView.h"
#include "platform/writer/X264Options.h"
#include "ui/trimmer/SwitchToggle.h"
#include "ui/trimmer/TrimmerPreview.h"
#include "ui/trimmer/TrimmerSettingsStore.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qv;
using bench::percentile;

constexpr double kDuration = 120;
constexpr double kFps = 60;

bool run(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}

bool makePackage(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const QString seconds = QString::number(kDuration);
    const auto screen = folder / ".screen.mov", camera = folder / ".camera.mov";
    // The writer's choice for 1080p60: x264's ultrafast, width × height × 60 / 8 × 0.9 bits a
    // second.
    bench::ScreenLikeMovie screenMovie;
    screenMovie.seconds = int(kDuration);
    screenMovie.fps = int(kFps);
    screenMovie.preset = QStringLiteral("ultrafast");
    screenMovie.kilobitsPerSecond = 13997;
    screenMovie.slices = platform::X264Options::slices(1080);
    screenMovie.withSound = false;
    if (!std::filesystem::exists(screen) && !bench::makeScreenLikeMovie(screen, screenMovie))
        return false;
    if (!std::filesystem::exists(camera)
        && !run({ "-v", "error", "-y", "-f", "lavfi", "-i",
            "testsrc=size=640x640:rate=30:duration=" + seconds, "-c:v", "libx264", "-preset",
            "veryfast", "-pix_fmt", "yuv420p", "-g", "30",
            QString::fromStdString(camera.string()) }))
        return false;
    RecordingMetadata metadata(kDuration, { 1920, 1080 }, 60);
    for (int i = 0; i < int(kDuration * 30); ++i) {
        const double t = i / 30.0;
        metadata.cursorPositions.emplace_back(
            t, platform::Point { 0.5 + 0.35 * std::sin(t / 3), 0.5 + 0.35 * std::cos(t / 5) });
    }
    for (double start = 5; start + 4 < kDuration; start += 15)
        metadata.zoomSegments.emplace_back(start, start + 4);
    std::ofstream(folder / ".metadata.json") << metadata.encodedJson();
    return true;
}

double rssMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

void spin(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One seek waiting for its picture.
struct Pending {
    double target;
    double tolerance;
    qint64 issuedNs;
};

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    std::filesystem::path package;
    QSize size(1600, 1000);
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--package" && i + 1 < argc)
            package = argv[++i];
        else if (argument == "--size" && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &size.rwidth(), &size.rheight());
        else if (argument == "--maximized")
            size = QApplication::primaryScreen()->availableGeometry().size();
    }
    std::filesystem::path made;
    if (!bench::preparePackage(package, made, "trimmer_bench", kDuration, makePackage))
        return 1;

    ui::VideoTrimmerView view(package / ".screen.mov");
    view.resize(size);
    view.show();
    auto& model = view.model();
    spin([&] { return !model.isLoading() && view.hasCameraTrack() && model.metadata(); }, 120000);
    if (model.isLoading()) {
        std::fprintf(stderr, "the recording did not load\n");
        return 1;
    }
    model.setBackgroundEnabled(true);
    view.settings().change([](ui::TrimmerSettings& s) { s.includeCameraInExport = true; });

    QElapsedTimer clock;
    clock.start();
    std::vector<Pending> pending;
    std::vector<double> drag, exact;
    QObject::connect(&model, &VideoTrimmerViewModel::seekIssued, [&](double t, bool precise) {
        // A newer seek replaces the older ones still waiting: the player drops them.
        pending.clear();
        pending.push_back({ t, precise ? 0.0 : 0.1, clock.nsecsElapsed() });
    });
    std::set<long long> playedFrames;
    bool playing = false;
    QObject::connect(&view.preview(), &ui::TrimmerPreview::framePainted, [&](double frame) {
        if (playing)
            playedFrames.insert(std::llround(frame * kFps));
        const qint64 now = clock.nsecsElapsed();
        for (auto it = pending.begin(); it != pending.end();) {
            // The picture on screen at the target starts at or before it, less than a frame ago.
            const double slack = 1.0 / kFps;
            const bool hit = frame <= it->target + it->tolerance + 1e-6
                && frame > it->target - it->tolerance - slack - 1e-6;
            if (hit) {
                const double ms = (now - it->issuedNs) / 1e6;
                (it->tolerance > 0 ? drag : exact).push_back(ms);
                if (it->tolerance == 0) // which of them take long, on the error stream
                    std::fprintf(stderr, "exact seek to %.3f s: %.1f ms\n", it->target, ms);
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
    });

    // Scrubs: 60 steps a second, each pass 4 s of wall time, forward and back at 1× and 8×.
    int seeks = 0, dragSeeks = 0;
    QObject::connect(&model, &VideoTrimmerViewModel::seekIssued, [&](double, bool precise) {
        ++seeks;
        dragSeeks += precise ? 0 : 1;
    });
    double at = 10;
    for (const double speed : { 1.0, 8.0 }) {
        for (const int direction : { 1, -1 }) {
            model.beginScrubbing(at);
            for (int step = 0; step < 240; ++step) {
                at = std::clamp(at + direction * speed / kFps, 0.0, kDuration - 0.1);
                model.updateScrubbing(at);
                QElapsedTimer tick;
                tick.start();
                spin([&] { return tick.elapsed() >= 1000 / kFps; }, 1000);
            }
            model.endScrubbing(at);
            spin([&] { return pending.empty(); }, 3000);
            // A click somewhere else.
            model.timelineClickSeek(std::fmod(at + 37, kDuration - 1));
            spin([&] { return pending.empty(); }, 3000);
        }
    }

    // Ten seconds of playing.
    model.timelineClickSeek(30);
    spin([&] { return pending.empty(); }, 3000);
    playing = true;
    view.togglePlayback();
    QElapsedTimer played;
    played.start();
    spin([&] { return played.elapsed() >= 10000; }, 11000);
    view.togglePlayback();
    playing = false;
    // The pictures the clock passed while playing: those after the one at 30 s up to the one on
    // screen where it stopped (the clock starts a little after the call, so fewer than 600).
    const double stoppedAt = model.playerView().player()->currentTime().seconds();
    const long long last = std::llround(std::floor(stoppedAt * kFps + 1e-6));
    const long long expected = last - std::llround(30 * kFps);
    const auto paintedPlayed = std::count_if(playedFrames.begin(), playedFrames.end(),
        [&](long long f) { return f > std::llround(30 * kFps) && f <= last; });

    // A kind of seek none of whose pictures came measured nothing: no figure for it.
    const bool measured = !drag.empty() && !exact.empty();
    if (!measured) {
        std::fprintf(stderr, "no %s seek's picture was painted\n", drag.empty() ? "drag" : "exact");
    } else {
        double load = 0;
        if (std::ifstream loadavg("/proc/loadavg"); loadavg)
            loadavg >> load;
        std::printf("window %dx%d, seeks %d, drag p50 %.1f ms p95 %.1f ms, exact p50 %.1f ms p95 "
                    "%.1f ms, play painted %lld of %lld, rss %.0f MB, cores %u, load %.2f\n",
            view.width(), view.height(), seeks, percentile(drag, 0.5), percentile(drag, 0.95),
            percentile(exact, 0.5), percentile(exact, 0.95), static_cast<long long>(paintedPlayed),
            expected, rssMegabytes(), qv::bench::cores(), load);
        // A drag's seek replaced before its picture came is in no figure above: how many were.
        std::fprintf(stderr, "drag seeks painted %zu of %d\n", drag.size(), dragSeeks);
    }
    view.discardAndClose();
    if (!made.empty())
        std::filesystem::remove_all(made);
    return measured ? 0 : 1;
}

// The trimmer's timeline on an hour-long recording, on the running X server:
//   timeline_bench [--width W] [--scale 1|2] [--frames N] [--movie FILE]
// The movie is player_bench's (made by running player_bench first, or given with --movie). The
// model gets 500 zoom segments, its waveform and 100 camera keyframes. While the movie plays, the
// timeline is Ctrl-wheeled from the whole hour down to 0.3 s and back at moving pointer
// positions, wheel-panned, and a zoom segment's end is dragged; each frame is timed from the
// event to the end of the timeline's repaint(). Between them the clock's own ticks are timed to
// the end of the paint they ask for (the playhead alone). On standard error, each phase's
// figures and the main thread's own CPU time per frame: on a loaded core, what the frames wait
// for the player's threads shows as the difference. The closing line:
//   frames N, p50 A ms, p99 B ms, max C ms, playhead-only p99 D ms, cores K, load L

#include "BenchCores.h"
#include "BenchSupport.h"
#include "editing/EditorPlaybackClock.h"
#include "editing/VideoTrimmerViewModel.h"
#include "model/RecordingMetadata.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerView.h"
#include "ui/timeline/TimelineStaticLayer.h"
#include "ui/timeline/TimelineTrackArea.h"
#include "ui/timeline/TrimmerTimelineView.h"
#include "ui/trimmer/TrimmerSelection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace qv;
using namespace qv::ui;
using bench::percentile;
using bench::waitFor;

namespace {

// The calling thread's CPU time.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void send(QWidget& to, QEvent& event)
{
    QApplication::sendEvent(&to, &event);
}

void wheel(QWidget& to, QPointF at, QPoint pixels, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(
        at, to.mapToGlobal(at), pixels, {}, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    send(to, event);
}

void mouse(QWidget& to, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, to.mapToGlobal(at), Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    send(to, event);
}

} // namespace

int main(int argc, char** argv)
{
    int width = 1200;
    int frames = 3000;
    std::string scale = "1";
    std::filesystem::path movie
        = std::filesystem::temp_directory_path() / "qv-player-bench" / "ScreenHour.mov";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--width" && i + 1 < argc)
            width = std::max(200, std::atoi(argv[++i]));
        else if (arg == "--frames" && i + 1 < argc)
            frames = std::max(10, std::atoi(argv[++i]));
        else if (arg == "--scale" && i + 1 < argc)
            scale = argv[++i];
        else if (arg == "--movie" && i + 1 < argc)
            movie = argv[++i];
    }
    qputenv("QT_SCALE_FACTOR", QByteArray::fromStdString(scale));
    QApplication app(argc, argv);
    if (!std::filesystem::exists(movie)) {
        std::fprintf(
            stderr, "no movie at %s: run player_bench first, or give --movie\n", movie.c_str());
        return 1;
    }

    VideoTrimmerViewModel model;
    bool loaded = false, failed = false;
    // The metadata beside the movie is read on a worker: the model is set up once it is in, so
    // that it does not replace the segments and keyframes below halfway through the run.
    const auto metadataFile = VideoTrimmerViewModel::metadataFile(movie);
    const bool hasMetadata = metadataFile && std::filesystem::exists(*metadataFile);
    model.loadVideo(movie, [&](std::optional<platform::MediaError> error) {
        failed = error.has_value();
        loaded = true;
    });
    if (!waitFor([&] {
            return failed
                || (loaded && !model.waveformSamples().empty()
                    && (model.metadata() || !hasMetadata));
        })
        || failed) {
        std::fprintf(stderr, "the movie did not load\n");
        return 1;
    }
    auto player = model.playerView().player();
    const double duration = player->currentItem()->duration().seconds();

    // 500 zoom segments over the hour and 100 camera keyframes.
    std::vector<ZoomSegment> segments;
    for (int i = 0; i < 500; ++i) {
        const double start = (i + 0.2) * duration / 500;
        segments.emplace_back(start, start + 0.4 * duration / 500);
    }
    model.setZoomSegments(segments);
    RecordingMetadata metadata
        = model.metadata() ? *model.metadata() : RecordingMetadata(duration, { 1920, 1080 }, 30);
    metadata.cameraPositions.clear();
    for (int i = 0; i < 100; ++i)
        metadata.cameraPositions.emplace_back(
            (i + 0.5) * duration / 100, platform::Rect(0.7, 0.1, 0.2, 0.2));
    model.setMetadata(metadata);

    TrimmerSelection selection;
    TrimmerTimelineView timeline(model, selection);
    timeline.resize(width, TrimmerTimelineView::kMinimumHeight);
    timeline.show();
    TimelineTrackArea& tracks = timeline.trackArea();
    if (!waitFor([&] { return tracks.width() == width && timeline.isVisible(); }, 30000)) {
        std::fprintf(stderr, "the timeline did not show\n");
        return 1;
    }
    player->play();

    std::vector<double> times, playheadTimes, cpuTimes;
    std::vector<double> byPhase[4];
    QElapsedTimer clock;
    enum class Phase { zoomIn, zoomOut, pan, drag } phase = Phase::zoomIn;
    int phaseFrame = 0;
    double pointerX = width * 0.3;
    QPointF dragAt;
    for (int frame = 0; frame < frames; ++frame) {
        // Let the player and the clock run between frames, then time one clock tick.
        QCoreApplication::processEvents();
        auto& editorClock = model.playbackClock();
        clock.start();
        editorClock.setCurrentTime(editorClock.currentTime() + 1.0 / 60);
        QCoreApplication::sendPostedEvents(timeline.window(), QEvent::UpdateRequest);
        playheadTimes.push_back(clock.nsecsElapsed() / 1e6);

        const TimelineViewport& v = timeline.displayedViewport();
        const Phase timed = phase;
        pointerX = std::fmod(pointerX + 37, width);
        clock.start();
        const double cpuStart = threadCpuMs();
        switch (phase) {
        case Phase::zoomIn:
            wheel(tracks, { pointerX, 20 }, { 0, 30 }, Qt::ControlModifier);
            if (v.visibleDuration() <= TimelineViewport::kMinimumVisibleDuration + 1e-9)
                phase = Phase::zoomOut;
            break;
        case Phase::zoomOut:
            wheel(tracks, { pointerX, 20 }, { 0, -30 }, Qt::ControlModifier);
            if (v.isShowingFullDuration()) {
                // Pan and drag at a scale where a few segments show: a window of about 30 s
                // holds four of them (one every 7.2 s), so an end always lies in its right half.
                for (int i = 0; i < 100 && v.visibleDuration() > 30; ++i)
                    wheel(tracks, { width / 2.0, 20 }, { 0, 30 }, Qt::ControlModifier);
                phase = Phase::pan;
                phaseFrame = 0;
            }
            break;
        case Phase::pan:
            wheel(tracks, { pointerX, 20 }, { phaseFrame < 60 ? -40 : 40, 0 }, Qt::NoModifier);
            if (++phaseFrame == 120) {
                phase = Phase::drag;
                phaseFrame = 0;
            }
            break;
        case Phase::drag: {
            const auto row = tracks.staticLayer().zoomRow();
            if (phaseFrame == 0) {
                // The end of the first segment ending inside the window's right half.
                const auto& list = model.zoomSegmentList();
                const auto it = std::find_if(list.begin(), list.end(), [&](const ZoomSegment& s) {
                    return s.endTime > v.visibleStart + v.visibleDuration() / 2
                        && s.endTime < v.visibleEnd;
                });
                if (!row || it == list.end()) {
                    phase = Phase::zoomIn;
                    break;
                }
                dragAt = QPointF(v.timeToX(it->endTime, width) - 3, row->center().y());
                mouse(tracks, QEvent::MouseButtonPress, dragAt);
            } else if (phaseFrame < 60) {
                mouse(tracks, QEvent::MouseMove, dragAt + QPointF(phaseFrame * 2, 0));
            } else {
                mouse(tracks, QEvent::MouseButtonRelease, dragAt + QPointF(phaseFrame * 2, 0));
                phase = Phase::zoomIn;
                timeline.repaint();
                times.push_back(clock.nsecsElapsed() / 1e6);
                cpuTimes.push_back(threadCpuMs() - cpuStart);
                byPhase[int(Phase::drag)].push_back(times.back());
                continue;
            }
            ++phaseFrame;
            break;
        }
        }
        timeline.repaint();
        times.push_back(clock.nsecsElapsed() / 1e6);
        cpuTimes.push_back(threadCpuMs() - cpuStart);
        byPhase[int(timed)].push_back(times.back());
    }
    player->pause();
    const char* names[] = { "zoom in", "zoom out", "pan", "drag" };
    for (int i = 0; i < 4; ++i)
        std::fprintf(stderr, "%s: %zu frames, p50 %.2f ms, p99 %.2f ms\n", names[i],
            byPhase[i].size(), percentile(byPhase[i], 0.5), percentile(byPhase[i], 0.99));
    std::fprintf(stderr, "main thread CPU a frame: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
        percentile(cpuTimes, 0.5), percentile(cpuTimes, 0.99),
        cpuTimes.empty() ? 0 : *std::max_element(cpuTimes.begin(), cpuTimes.end()));

    double load = 0;
    if (std::ifstream loadavg("/proc/loadavg"); loadavg)
        loadavg >> load;
    std::printf("frames %zu, p50 %.2f ms, p99 %.2f ms, max %.2f ms, playhead-only p99 %.2f ms, "
                "cores %u, load %.2f\n",
        times.size(), percentile(times, 0.5), percentile(times, 0.99),
        times.empty() ? 0 : *std::max_element(times.begin(), times.end()),
        percentile(playheadTimes, 0.99), qv::bench::cores(), load);
    return 0;
}

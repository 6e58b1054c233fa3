// A zoom segment's slider dragged in the trimmer window on an hour-long recording with 360
// automatic zoom segments (and 108,000 cursor samples), on the running X server:
//   zoom_edit_bench [--package DIR] [--steps N]
// Without --package, or when DIR holds no package yet, it makes one with the ffmpeg program (a
// small 5 fps screen movie: the zoom's stepping runs on the output's 1/60 s grid whatever the
// movie's rate). Each step moves the segment inspector's Zoom slider by one position as a drag
// does (which also moves the playhead to the segment's middle) and times it until the preview
// has painted the edited zoom, and the longest the main thread was held at once meanwhile. Two
// drags from the recording's end: on a segment near the end and on one near the start. Before
// them it times the preview's first answer at the late segment after opening (the whole replay,
// which no edit repeats). One closing line:
//   segments N, steps S, opened first answer A ms, near end: steps 1-5 painted/held P1/H1 ...
//   P5/H5 ms, painted p50 B ms p95 C ms max D ms, held ..., near start: steps 1-5 ..., painted
//   ..., held ..., cores K, load <contents of /proc/loadavg>

#include "BenchCores.h"
#include "BenchSupport.h"
#include "editing/VideoTrimmerViewModel.h"
#include "model/RecordingMetadata.h"
#include "ui/timeline/ZoomEditorSlider.h"
#include "ui/trimmer/TrimmerPreview.h"
#include "ui/trimmer/TrimmerSelection.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace qv;
using bench::percentile;

constexpr double kDuration = 3600;
constexpr int kSegments = 360;

bool makePackage(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const auto screen = folder / ".screen.mov";
    if (!std::filesystem::exists(screen)
        && !bench::run({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "color=c=gray:size=1280x720:rate=5:duration=" + QString::number(kDuration)
                + ",drawgrid=w=64:h=36:t=1:c=white",
            "-c:v", "libx264", "-preset", "ultrafast", "-g", "10", "-pix_fmt", "yuv420p",
            QString::fromStdString(screen.string()) }))
        return false;
    // The pointer wanders between places where it rests, 30 samples a second; a segment every
    // 10 s, 3 to 5 s long, following the cursor as automatic ones do, some joined by a pan.
    RecordingMetadata metadata(kDuration, { 1280, 720 }, 5);
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double x = 0.5, y = 0.5, targetX = 0.5, targetY = 0.5;
    int rest = 0;
    for (int i = 0; i < int(kDuration * 30); ++i) {
        if (rest > 0) {
            --rest;
        } else if (std::abs(targetX - x) < 0.005 && std::abs(targetY - y) < 0.005) {
            targetX = unit(random);
            targetY = unit(random);
            rest = int(unit(random) * 90);
        } else {
            x += (targetX - x) * 0.2;
            y += (targetY - y) * 0.2;
        }
        metadata.cursorPositions.emplace_back(i / 30.0, platform::Point { x, y });
    }
    for (int i = 0; i < kSegments; ++i) {
        const double start = i * 10 + 1 + unit(random) * 2;
        ZoomSegment segment(start, start + 3 + unit(random) * 2, 1.5 + unit(random));
        segment.mode = ZoomSegmentMode::automatic;
        segment.followCursor = true;
        metadata.zoomSegments.push_back(segment);
    }
    std::ofstream(folder / ".metadata.json") << metadata.encodedJson();
    return true;
}

struct Figures {
    double p50 = 0, p95 = 0, max = 0;
};
// Per step: until the preview painted the edit, and the longest the main thread was held; both
// also for each of the first steps, where a stall at the drag's start shows.
struct Drag {
    static constexpr std::size_t kFirstSteps = 5;
    Figures answer, held;
    std::vector<std::pair<double, double>> first; // painted, held
};

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    std::filesystem::path package;
    int steps = 80;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--package" && i + 1 < argc)
            package = argv[++i];
        else if (argument == "--steps" && i + 1 < argc)
            steps = std::max(2, std::atoi(argv[++i]));
    }
    std::filesystem::path made;
    if (!bench::preparePackage(package, made, "zoom_edit_bench", kDuration, makePackage))
        return 1;

    ui::VideoTrimmerView view(package / ".screen.mov");
    view.resize(1600, 1000);
    view.show();
    auto& model = view.model();
    bench::waitFor(
        [&] { return !model.isLoading() && model.metadata() && view.preview().isVisible(); },
        120000);
    if (model.isLoading() || !model.metadata()
        || model.metadata()->zoomSegments.size() != std::size_t(kSegments)) {
        std::fprintf(stderr, "the recording did not load with its %d segments\n", kSegments);
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 painted = -1;
    QObject::connect(&view.preview(), &ui::TrimmerPreview::framePainted,
        [&](double, double) { painted = clock.nsecsElapsed(); });
    // Moves the playhead and waits for its picture, painted.
    const auto showTime = [&](double seconds) {
        painted = -1;
        model.timelineClickSeek(seconds);
        return bench::waitFor(
            [&] {
                return painted >= 0
                    && std::abs(view.preview().currentTime() - seconds) < 1.0 / 60 + 1e-6;
            },
            60000);
    };

    // A drag on segment `index` with the playhead at `shown`: each step one slider position up
    // (down past the top), timed until the preview painted it.
    bool failed = false;
    const auto drag = [&](std::size_t index, double shown) -> Drag {
        const ZoomSegment segment = model.metadata()->zoomSegments[index];
        view.selection().setSelectedZoomSegmentId(segment.id);
        auto* slider = view.findChild<ui::ZoomEditorSlider*>(QStringLiteral("zoomSlider"));
        if (!slider || !showTime(shown)) {
            std::fprintf(
                stderr, "no slider for segment %zu, or no picture at %g s\n", index, shown);
            failed = true;
            return {};
        }
        // A hand presses the slider well after the click that picked the segment: the window has
        // laid out the segment's editor by then (which shrinks the preview).
        QElapsedTimer settle;
        settle.start();
        bench::waitFor([&] { return settle.elapsed() >= 300; }, 1000);
        std::vector<double> answers, held;
        int direction = 1;
        slider->setSliderDown(true);
        for (int step = 0; step < steps; ++step) {
            if (slider->sliderPosition() + direction > slider->maximum()
                || slider->sliderPosition() + direction < slider->minimum())
                direction = -direction;
            painted = -1;
            const qint64 start = clock.nsecsElapsed();
            slider->setSliderPosition(slider->sliderPosition() + direction);
            // The longest the main thread was held at once: the move itself, or one turn of the
            // event loop (the paint among them).
            qint64 longest = clock.nsecsElapsed() - start;
            while (painted < 0 && clock.nsecsElapsed() - start < 30'000'000'000) {
                const qint64 turn = clock.nsecsElapsed();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                longest = std::max(longest, clock.nsecsElapsed() - turn);
            }
            if (painted < 0) {
                std::fprintf(stderr, "step %d was never painted\n", step);
                failed = true;
                break;
            }
            answers.push_back(double(painted - start) / 1e6);
            if (longest > 16'700'000) // which steps held the main thread longer than a frame
                std::fprintf(stderr, "segment %zu step %d held %.1f ms\n", index, step,
                    double(longest) / 1e6);
            held.push_back(double(longest) / 1e6);
            // The next move a frame later, as a hand drags.
            QElapsedTimer pause;
            pause.start();
            bench::waitFor([&] { return pause.elapsed() >= 16; }, 1000);
        }
        slider->setSliderDown(false);
        Drag result { { percentile(answers, 0.5), percentile(answers, 0.95),
                          percentile(answers, 1.0) },
            { percentile(held, 0.5), percentile(held, 0.95), percentile(held, 1.0) }, {} };
        for (std::size_t i = 0; i < std::min(Drag::kFirstSteps, answers.size()); ++i)
            result.first.emplace_back(answers[i], held[i]);
        return result;
    };

    // The first answer at the late segment after opening: the replay from the start.
    const std::size_t late = kSegments - 5, early = 5;
    const double inLate = model.metadata()->zoomSegments[late].startTime + 1;
    const qint64 opened = clock.nsecsElapsed();
    if (!showTime(inLate)) {
        std::fprintf(stderr, "no picture at %g s\n", inLate);
        return 1;
    }
    const double firstAnswer = double(painted - opened) / 1e6;
    // The slider moves the playhead to the segment's middle: the drags start away from it.
    const Drag nearEnd = drag(late, kDuration - 0.5);
    const Drag nearStart = drag(early, kDuration - 0.5);

    std::string load;
    if (std::ifstream loadavg("/proc/loadavg"); loadavg)
        std::getline(loadavg, load);
    if (!failed) {
        const auto line = [](const char* what, const Figures& f) {
            std::printf(", %s p50 %.1f ms p95 %.1f ms max %.1f ms", what, f.p50, f.p95, f.max);
        };
        const auto drawn = [&](const char* where, const Drag& d) {
            std::printf(", %s: steps 1-%zu painted/held", where, d.first.size());
            for (const auto& [answer, longest] : d.first)
                std::printf(" %.1f/%.1f", answer, longest);
            std::printf(" ms");
            line("painted", d.answer);
            line("held", d.held);
        };
        std::printf(
            "segments %d, steps %d, opened first answer %.1f ms", kSegments, steps, firstAnswer);
        drawn("near end", nearEnd);
        drawn("near start", nearStart);
        std::printf(", cores %u, load %s\n", qv::bench::cores(), load.c_str());
    }
    view.discardAndClose();
    if (!made.empty())
        std::filesystem::remove_all(made);
    return failed ? 1 : 0;
}

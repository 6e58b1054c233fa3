// The zoom camera and the recorded cursor per frame, on an hour-long recording: 30 cursor
// samples a second (108,000), 300 clicks and 300 zoom segments. Times the export's zoom
// evaluation at successive frame times, the cursor state, the cursor sprite drawn with its
// shadow and full motion blur into 1080p and 4K frames, all three together for a 1080p frame,
// the preview's cursor drawn through QPainter, and the renderer's construction with its first
// smoothed query. Prints the core count and load average, and one closing line with the figures
// beside their targets. Google Benchmark's own flags hold: --benchmark_format picks what goes to
// standard output (the closing line goes to standard error when that is not the console's
// table, so the output stays one JSON or CSV document) and --benchmark_out writes the file.

#include "BenchCores.h"
#include "editing/CursorOverlayRenderer.h"
#include "editing/CursorSpriteCache.h"
#include "editing/CursorSpritePainter.h"
#include "editing/ZoomCameraEngine.h"
#include "model/CursorOverlayGeometry.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr double kHour = 3600;

struct Recording {
    std::vector<qv::CursorPosition> samples;
    std::vector<qv::CursorClick> clicks;
    std::vector<qv::ZoomSegment> segments;
};

const Recording& hour()
{
    static const Recording recording = [] {
        Recording r;
        std::mt19937 random(42);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        double x = 0.5, y = 0.5, targetX = 0.5, targetY = 0.5;
        int restFrames = 0;
        r.samples.reserve(108000);
        for (int i = 0; i < 108000; ++i) {
            if (restFrames > 0) {
                --restFrames;
            } else if (std::abs(targetX - x) < 0.005 && std::abs(targetY - y) < 0.005) {
                targetX = unit(random);
                targetY = unit(random);
                restFrames = static_cast<int>(unit(random) * 90);
            } else {
                x += (targetX - x) * 0.2;
                y += (targetY - y) * 0.2;
            }
            r.samples.push_back(qv::CursorPosition(i / 30.0, { x, y }));
        }
        for (int i = 0; i < 300; ++i) {
            const double t = unit(random) * kHour;
            const auto& near
                = r.samples[std::min<std::size_t>(107999, static_cast<std::size_t>(t * 30))];
            r.clicks.push_back(qv::CursorClick(t, near.position, qv::ClickType::leftClick));
        }
        // One segment every 12 s, 2 to 6 s long; every third follows the cursor, every fifth
        // has a fixed focus; some pairs are close enough to be joined by a pan.
        for (int i = 0; i < 300; ++i) {
            const double start = i * 12 + unit(random) * 2;
            std::optional<qv::platform::Point> focus;
            if (i % 5 == 0)
                focus = qv::platform::Point { unit(random), unit(random) };
            r.segments.push_back(qv::ZoomSegment(start, start + 2 + unit(random) * 4,
                1.5 + unit(random) * 1.5, 0.8, 0.8, qv::EasingFunction::easeInOut, 0.75, 0.06,
                qv::ZoomSegmentMode::manual, focus, i % 3 == 0));
        }
        return r;
    }();
    return recording;
}

const qv::CursorOverlayRenderer& warmRenderer()
{
    static const auto* renderer = [] {
        auto* r = new qv::CursorOverlayRenderer(
            qv::CursorOverlaySettings(), hour().samples, hour().clicks);
        r->smoothedPosition(0);
        return r;
    }();
    return *renderer;
}

// Frame times at 60 per second, running through the hour.
struct FrameClock {
    long frame = 0;
    double next()
    {
        const double t = static_cast<double>(frame) / 60.0;
        frame = (frame + 7) % static_cast<long>(kHour * 60); // a prime stride covers the hour
        return t;
    }
};

void zoomEvaluate(benchmark::State& state)
{
    const Recording& r = hour();
    const qv::platform::Size renderSize { 16.0 * static_cast<double>(state.range(0)) / 9,
        static_cast<double>(state.range(0)) };
    const qv::ZoomCameraOptions options = qv::ZoomCameraOptions::forExport();
    qv::ZoomCameraEngine engine;
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.evaluate(t, r.segments, r.samples, renderSize, options));
        t += 1 / 60.0;
        if (t > kHour)
            t = 0;
    }
}

void cursorState(benchmark::State& state)
{
    const auto& renderer = warmRenderer();
    FrameClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.cursorState(clock.next()));
}

// The export's cursor: hotspot from the state in the output's pixels, full default motion
// blur (the settings' intensity) along the state's direction.
void drawExportCursor(qv::CursorSpriteCache& cache, QImage& frame, const qv::CursorState& st)
{
    const double k = frame.height() / 1080.0;
    const qv::platform::Point hotspot { st.position.x * frame.width(),
        st.position.y * frame.height() };
    qv::CursorSpritePainter::drawExportCursor(frame, cache, QPointF(hotspot.x, hotspot.y), k,
        st.scale, qv::CursorOverlaySettings().motionBlurIntensity, st.motionBlurAngle());
}

void spriteDraw(benchmark::State& state)
{
    const int height = static_cast<int>(state.range(0));
    QImage frame(height * 16 / 9, height, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(40, 80, 120));
    qv::CursorSpriteCache cache;
    const auto& renderer = warmRenderer();
    FrameClock clock;
    for (auto _ : state) {
        qv::CursorState st = renderer.cursorState(clock.next());
        st.velocity = { 1, 0.3 };
        drawExportCursor(cache, frame, st);
        benchmark::ClobberMemory();
    }
    state.counters["rasterized"] = cache.rasterizations();
}

void frame1080(benchmark::State& state)
{
    const Recording& r = hour();
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(40, 80, 120));
    qv::CursorSpriteCache cache;
    qv::ZoomCameraEngine engine;
    const auto& renderer = warmRenderer();
    const qv::ZoomCameraOptions options = qv::ZoomCameraOptions::forExport();
    double t = 0;
    for (auto _ : state) {
        const qv::ZoomCameraFrame zoom
            = engine.evaluate(t, r.segments, r.samples, { 1920, 1080 }, options);
        qv::CursorState st = renderer.cursorState(t);
        // The hotspot follows the zoom as the compositor places it.
        const qv::platform::Point h = qv::CursorOverlayGeometry::applyZoom(
            { st.position.x * 1920, (1 - st.position.y) * 1080 }, zoom.scale, zoom.center,
            { 1920, 1080 });
        st.position = { h.x / 1920, 1 - h.y / 1080 };
        st.velocity = { 1, 0.3 };
        drawExportCursor(cache, frame, st);
        benchmark::ClobberMemory();
        t += 1 / 60.0;
    }
}

void previewDraw(benchmark::State& state)
{
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(40, 80, 120));
    qv::CursorSpriteCache cache;
    QPainter painter(&frame);
    double x = 100.3;
    for (auto _ : state) {
        // Full default blur in a 1080-point view: strength 5, a 36-point cursor.
        qv::CursorSpritePainter::drawPreviewCursor(painter, cache, { x, 500.7 }, 36, 5, 0.4);
        x = x > 1800 ? 100.3 : x + 3.37;
    }
}

void construction(benchmark::State& state)
{
    const Recording& r = hour();
    for (auto _ : state) {
        qv::CursorOverlayRenderer renderer(qv::CursorOverlaySettings(), r.samples, r.clicks);
        benchmark::DoNotOptimize(renderer.cursorState(1800));
    }
}

// Keeps each run's wall and CPU time per iteration for the closing line (the median when the
// run is repeated, else the run itself) and hands every report on to the display that
// --benchmark_format chose.
class Collector : public benchmark::BenchmarkReporter {
public:
    struct Figure {
        double wallUs = -1, cpuUs = -1;
    };
    std::map<std::string, Figure> figures;
    const std::unique_ptr<benchmark::BenchmarkReporter> display {
        benchmark::CreateDefaultDisplayReporter()
    };

    bool ReportContext(const Context& context) override { return display->ReportContext(context); }
    void Finalize() override { display->Finalize(); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            const double toUs = run.time_unit == benchmark::kMillisecond ? 1000.0
                : run.time_unit == benchmark::kNanosecond                ? 0.001
                                                                         : 1.0;
            figures[run.run_name.str()]
                = { run.GetAdjustedRealTime() * toUs, run.GetAdjustedCPUTime() * toUs };
        }
        display->ReportRuns(runs);
    }
};

std::string loadAverage()
{
    double load[3] = { 0, 0, 0 };
    if (getloadavg(load, 3) != 3)
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

} // namespace

BENCHMARK(zoomEvaluate)->Arg(1080)->Arg(2160)->Unit(benchmark::kMicrosecond);
BENCHMARK(cursorState)->Unit(benchmark::kMicrosecond);
BENCHMARK(spriteDraw)->Arg(1080)->Arg(2160)->Unit(benchmark::kMicrosecond);
BENCHMARK(frame1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(previewDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(construction)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::string loadBefore = loadAverage();
    const unsigned cores = qv::bench::cores();
    benchmark::AddCustomContext("cores", std::to_string(cores));
    benchmark::AddCustomContext("load average at start", loadBefore);
    hour();
    warmRenderer();
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const auto figure = [&](const std::string& name, double scale = 1) {
        const auto it = collector.figures.find(name);
        if (it == collector.figures.end())
            return std::string("not run");
        char text[64];
        std::snprintf(text, sizeof text, "%.2f (cpu %.2f)", it->second.wallUs / scale,
            it->second.cpuUs / scale);
        return std::string(text);
    };
    const bool console = dynamic_cast<benchmark::ConsoleReporter*>(collector.display.get());
    std::fprintf(console ? stdout : stderr,
        "zoom-cursor: cores %u, load %s -> %s; per 1080p frame %s us (target <= 200: "
        "zoom %s, cursor state %s, sprite %s); 4K zoom %s us, 4K sprite %s us (targets "
        "well under 1000); preview draw %s us; renderer construction with first "
        "smoothing %s ms (target < 100)\n",
        cores, loadBefore.c_str(), loadAverage().c_str(), figure("frame1080").c_str(),
        figure("zoomEvaluate/1080").c_str(), figure("cursorState").c_str(),
        figure("spriteDraw/1080").c_str(), figure("zoomEvaluate/2160").c_str(),
        figure("spriteDraw/2160").c_str(), figure("previewDraw").c_str(),
        figure("construction/iterations:5", 1000).c_str());
    return 0;
}

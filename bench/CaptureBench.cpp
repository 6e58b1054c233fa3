// Captures from the running X server for a while and reports how the stream kept pace, beside
// the ffmpeg program's x11grab on the same server and area in the same run:
//   capture_bench --seconds S [--display N | --area X,Y,W,H | --window XID] --fps F [--cursor]
//                 [--windows N [--exclude-app-windows K]] [--translucent] [--runs R] [--slots]
//                 [--no-ffmpeg]
// --windows opens N plain windows of several applications over the display (with the EWMH
// properties a window manager would set, for a server without one); K of them belong to one
// application that the capture leaves out, spread through the stacking order. --slots names
// each missed frame slot: when it fell and how long the grab before it took. --translucent opens
// a full-screen translucent (32-bit) window of another program over a 1400 x 700 window of ours
// that the capture leaves out: where a compositing manager runs, every grab rebuilds what lies
// beneath ours and blends the translucent window over it. Each run also gives the grabs' mean
// and 95th percentile time, from the server's read of the screen to the frame's hand-over.
// Closing line: fps and late slots of the capture (best and worst run), ffmpeg's fps and late
// slots (x11grab cannot leave windows out: it reads the whole area), the cores and the load
// average.

#include "BenchChild.h"
#include "BenchCores.h"
#include "X11TestWindows.h"
#include "platform/core/HostClock.h"
#include "platform/x11/CaptureStream.h"
#include "platform/x11/KeptOutWindows.h"
#include "platform/x11/ShareableContentProvider.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace qv::platform;

namespace {

const char* const kUsage
    = "usage: capture_bench --seconds S [--display N | --area X,Y,W,H | --window XID] --fps F [--cursor]\n"
      "                     [--windows N [--exclude-app-windows K]] [--translucent] [--runs R]\n"
      "                     [--slots] [--no-ffmpeg]\n";

[[noreturn]] void usage(const std::string& message)
{
    std::fprintf(stderr, "capture_bench: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

constexpr const char* kHiddenClass = "QvBenchHidden";

// N windows in a fixed pseudo-random layout; the last of every (N / K) of them in stacking
// order belongs to the application to leave out, so its windows lie at all depths and mostly
// show. Returns the share of the screen where they are on top.
double openScene(
    qv::test::X11TestWindows& windows, int count, int hiddenCount, int screenW, int screenH)
{
    uint32_t seed = 12345;
    auto next = [&](int lo, int hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
    };
    const int stride = hiddenCount > 0 ? std::max(1, count / hiddenCount) : 0;
    int hiddenLeft = hiddenCount;
    // Which window is on top of each 8 x 8 block, to tell how much of the screen is hidden.
    const int cols = screenW / 8, rows = screenH / 8;
    std::vector<int> top(static_cast<size_t>(cols) * rows, -1);
    std::vector<bool> hiddenWindow;
    for (int i = 0; i < count; ++i) {
        const bool hidden = hiddenLeft > 0 && i % stride == stride - 1;
        const int w = next(screenW / 8, screenW / 3), h = next(screenH / 6, screenH / 2);
        const int x = next(0, screenW - w), y = next(0, screenH - h);
        qv::test::X11TestWindows::Options o;
        o.title = "bench " + std::to_string(i);
        if (hidden) {
            o.wmInstance = "qvbenchhidden";
            o.wmClass = kHiddenClass;
            --hiddenLeft;
        } else {
            o.wmInstance = "qvbench" + std::to_string(i % 9);
            o.wmClass = "QvBenchApp" + std::to_string(i % 9);
        }
        windows.create(x, y, w, h, static_cast<uint32_t>(next(0, 0xFFFFFF)), o);
        hiddenWindow.push_back(hidden);
        for (int by = y / 8; by < std::min(rows, (y + h) / 8); ++by)
            for (int bx = x / 8; bx < std::min(cols, (x + w) / 8); ++bx)
                top[static_cast<size_t>(by) * cols + bx] = i;
    }
    const auto shown
        = std::count_if(top.begin(), top.end(), [&](int i) { return i >= 0 && hiddenWindow[i]; });
    return static_cast<double>(shown) / static_cast<double>(top.size());
}

// A window of ours kept out of captures (1400 x 700, listed in this process as the panel is)
// under a full-screen translucent 32-bit window of another program, a dark green at half
// opacity. False when the server offers no 32-bit visual.
bool openTranslucentScene(qv::test::X11TestWindows& windows, int screenW, int screenH)
{
    xcb_connection_t* c = windows.connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    uint32_t argb = 0;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !argb; xcb_depth_next(&d))
        if (d.data->depth == 32)
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem && !argb;
                 xcb_visualtype_next(&v))
                if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                    argb = v.data->visual_id;
    if (!argb)
        return false;
    const uint32_t ours = xcb_generate_id(c);
    const uint32_t oursValues[] = { 0x3060A0, 1 };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, ours, windows.root(), 100, 100, 1400, 700, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, oursValues);
    KeptOutWindows::add(ours);
    xcb_map_window(c, ours);
    const uint32_t colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, windows.root(), argb);
    const uint32_t glass = xcb_generate_id(c);
    // Back pixel, border pixel, override redirect, colormap; premultiplied.
    const uint32_t glassValues[] = { 0x80004000, 0, 1, colormap };
    xcb_create_window(c, 32, glass, windows.root(), 0, 0, static_cast<uint16_t>(screenW),
        static_cast<uint16_t>(screenH), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, argb,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
        glassValues);
    const std::string cls = std::string("QvBenchGlass") + '\0' + "QvBenchGlass" + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, glass, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
        static_cast<uint32_t>(cls.size()), cls.data());
    xcb_map_window(c, glass);
    windows.sync();
    return true;
}

struct RunResult {
    int64_t frames = 0, late = 0;
    double seconds = 0, cpu = 0;
    double grabMean = 0, grabP95 = 0; // ms
};

RunResult runCapture(
    const ContentFilter& filter, const StreamConfiguration& config, double seconds, bool slots)
{
    const int64_t interval = static_cast<int64_t>(config.minimumFrameInterval.seconds() * 1e9);
    std::mutex mutex;
    int64_t firstStamp = 0, firstTook = 0, lastStamp = 0, lastTook = 0;
    std::vector<std::string> missed;
    std::vector<double> grabs; // ms
    CaptureStream stream(filter, config);
    std::atomic<bool> failed { false };
    // The handler runs on the capture thread right after each grab: now less the frame's stamp
    // is how long that grab took.
    stream.setOutputHandler([&](const SampleBufferRef& sample, StreamOutputType type) {
        if (type != StreamOutputType::screen)
            return;
        const int64_t stamp = sample->presentationTime().value();
        const int64_t took = HostClock::nowNanoseconds() - stamp;
        std::lock_guard lock(mutex);
        if (!firstStamp) {
            firstStamp = stamp;
            firstTook = took;
        }
        if (slots && lastStamp && stamp - lastStamp > interval * 3 / 2) {
            char line[160];
            std::snprintf(line, sizeof line,
                "  %lld slot(s) missed after the frame at %.3f s, whose grab took %.1f ms",
                static_cast<long long>((stamp - lastStamp + interval / 2) / interval - 1),
                (lastStamp - firstStamp) / 1e9, lastTook / 1e6);
            missed.push_back(line);
        }
        lastStamp = stamp;
        lastTook = took;
        grabs.push_back(took / 1e6);
    });
    stream.setStopHandler([&](const CaptureStreamError& e) {
        std::fprintf(stderr, "capture_bench: stream stopped: %s\n", e.what());
        failed = true;
    });
    stream.start();
    // The time runs from the first frame: what comes before it (connecting, the first window
    // list, the stream's preparation) is start-up, not frame slots.
    int64_t start = 0;
    const int64_t deadline
        = HostClock::nowNanoseconds() + static_cast<int64_t>((seconds + 10) * 1e9);
    while (!failed && !start && HostClock::nowNanoseconds() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard lock(mutex);
        start = firstStamp;
    }
    if (!start)
        start = HostClock::nowNanoseconds();
    while (!failed && HostClock::nowNanoseconds() - start < static_cast<int64_t>(seconds * 1e9))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Up to the stop request: the frames counted are those grabbed by then.
    const double elapsed = (HostClock::nowNanoseconds() - start) / 1e9;
    stream.stop();
    auto stats = stream.statistics();
    if (slots)
        std::printf("  first grab took %.1f ms\n", firstTook / 1e6);
    for (const auto& line : missed)
        std::printf("%s\n", line.c_str());
    if (failed)
        std::exit(1);
    RunResult result { stats.frames, stats.late, elapsed, stats.cpuNanoseconds / 1e9 };
    std::lock_guard lock(mutex);
    if (!grabs.empty()) {
        for (double ms : grabs)
            result.grabMean += ms / static_cast<double>(grabs.size());
        std::sort(grabs.begin(), grabs.end());
        result.grabP95 = grabs[std::min(grabs.size() - 1, grabs.size() * 95 / 100)];
    }
    return result;
}

// x11grab of the same area by the ffmpeg program, for as long. Its packets' times (wall clock
// at each grab) come back one per line; a slot of the grid from its first frame that no frame
// falls into counts as late, as the stream counts a missed slot.
struct FfmpegResult {
    bool ran = false;
    int64_t frames = 0, late = 0;
    double cpu = 0;
};

FfmpegResult runFfmpeg(
    const ContentFilter& filter, const StreamConfiguration& config, double seconds, int fps)
{
    const char* display = std::getenv("DISPLAY");
    if (!display) {
        std::fprintf(stderr, "capture_bench: ffmpeg x11grab needs DISPLAY\n");
        return {};
    }
    Rect r = filter.contentRect();
    if (!config.sourceRect.isEmpty())
        r = Rect(r.x + config.sourceRect.x, r.y + config.sourceRect.y, config.sourceRect.width,
            config.sourceRect.height);
    const std::string size = std::to_string(static_cast<int>(r.width) & ~1) + "x"
        + std::to_string(static_cast<int>(r.height) & ~1);
    const std::string input = std::string(display) + "+" + std::to_string(static_cast<int>(r.x))
        + "," + std::to_string(static_cast<int>(r.y));
    const std::string rate = std::to_string(fps), duration = std::to_string(seconds);
    // The reference has its time and a minute more: on an X server without MIT-SHM x11grab
    // waits forever for its first picture.
    const auto run = qv::bench::runChild(
        { "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-framerate",
            rate, "-video_size", size, "-draw_mouse", config.showsCursor ? "1" : "0", "-i", input,
            "-t", duration, "-c", "copy", "-f", "mkvtimestamp_v2", "pipe:1" },
        qv::bench::referenceTimeLimit(seconds));
    if (!run.ok()) {
        std::fprintf(stderr, "capture_bench: %s\n", run.error.c_str());
        return {};
    }
    const std::string& text = run.output;
    std::vector<double> times; // milliseconds
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at && text[at] != '#')
            times.push_back(std::atof(text.substr(at, end - at).c_str()));
        at = end + 1;
    }
    FfmpegResult result;
    result.ran = true;
    result.frames = static_cast<int64_t>(times.size());
    if (!times.empty()) {
        const double interval = 1000.0 / fps;
        std::vector<int64_t> slots;
        for (double t : times)
            slots.push_back(std::llround((t - times.front()) / interval));
        slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
        result.late = slots.back() + 1 - static_cast<int64_t>(slots.size());
    }
    result.cpu = run.cpuSeconds;
    return result;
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

} // namespace

int main(int argc, char** argv)
{
    double seconds = 5;
    int fps = 60;
    int displayIndex = 0;
    std::optional<Rect> area;
    uint32_t window = 0;
    bool cursor = false;
    int windowCount = 0, hiddenCount = 0, runs = 1;
    bool slots = false, ffmpeg = true, translucent = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage("missing value for " + arg);
            return argv[++i];
        };
        if (arg == "--seconds")
            seconds = std::atof(value().c_str());
        else if (arg == "--fps")
            fps = std::atoi(value().c_str());
        else if (arg == "--display")
            displayIndex = std::atoi(value().c_str());
        else if (arg == "--area") {
            double x, y, w, h;
            if (std::sscanf(value().c_str(), "%lf,%lf,%lf,%lf", &x, &y, &w, &h) != 4)
                usage("--area needs X,Y,W,H");
            area = Rect(x, y, w, h);
        } else if (arg == "--window")
            window = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 0));
        else if (arg == "--cursor")
            cursor = true;
        else if (arg == "--windows")
            windowCount = std::atoi(value().c_str());
        else if (arg == "--exclude-app-windows")
            hiddenCount = std::atoi(value().c_str());
        else if (arg == "--translucent")
            translucent = true;
        else if (arg == "--runs")
            runs = std::atoi(value().c_str());
        else if (arg == "--slots")
            slots = true;
        else if (arg == "--no-ffmpeg")
            ffmpeg = false;
        else
            usage("unknown argument " + arg);
    }
    if (seconds <= 0 || fps <= 0 || runs <= 0)
        usage("--seconds, --fps and --runs must be positive");
    if (windowCount < 0 || hiddenCount < 0 || hiddenCount > windowCount)
        usage("--exclude-app-windows must be between 0 and --windows");

    try {
        std::unique_ptr<qv::test::X11TestWindows> scene;
        auto content = ShareableContentProvider::load();
        if (displayIndex < 0 || displayIndex >= static_cast<int>(content.displays.size()))
            usage("no such display");
        const ShareableDisplay display = content.displays[displayIndex];
        std::vector<ShareableApplication> excluded;
        if (translucent) {
            scene = std::make_unique<qv::test::X11TestWindows>();
            if (!openTranslucentScene(*scene, display.width(), display.height()))
                usage("--translucent needs a 32-bit visual");
            std::printf("scene: a full-screen translucent window over a 1400 x 700 window of ours "
                        "left out\n");
        }
        if (windowCount > 0) {
            if (!scene)
                scene = std::make_unique<qv::test::X11TestWindows>();
            const double share
                = openScene(*scene, windowCount, hiddenCount, display.width(), display.height());
            std::printf("scene: %d windows, %d of them hidden, on top on %.0f %% of the screen\n",
                windowCount, hiddenCount, share * 100);
            for (const auto& app : ShareableContentProvider::load().applications)
                if (app.bundleIdentifier == kHiddenClass)
                    excluded.push_back(app);
        }
        StreamConfiguration config;
        config.minimumFrameInterval = MediaTime(1, fps);
        config.showsCursor = cursor;
        ContentFilter filter = ContentFilter::displayExcluding(display, excluded, {});
        if (window) {
            ShareableWindow w;
            w.windowID = window;
            filter = ContentFilter::desktopIndependentWindow(w);
            ffmpeg = false; // x11grab reads the screen, not one window's own picture
        } else if (area) {
            config.sourceRect = *area;
            config.width = static_cast<int>(area->width);
            config.height = static_cast<int>(area->height);
        }

        std::vector<RunResult> results;
        for (int run = 0; run < runs; ++run) {
            RunResult r = runCapture(filter, config, seconds, slots);
            std::printf(
                "run %d: frames %lld, seconds %.2f, fps %.2f, cpu %.2f s, late %lld (load %s)\n",
                run + 1, static_cast<long long>(r.frames), r.seconds, r.frames / r.seconds, r.cpu,
                static_cast<long long>(r.late), loadAverage().c_str());
            std::printf("  grabs: mean %.1f ms, p95 %.1f ms\n", r.grabMean, r.grabP95);
            std::fflush(stdout);
            results.push_back(r);
        }
        FfmpegResult peer;
        if (ffmpeg) {
            peer = runFfmpeg(filter, config, seconds, fps);
            if (!peer.ran)
                return 1; // it said why
            std::printf(
                "ffmpeg x11grab: frames %lld, seconds %.2f, fps %.2f, cpu %.2f s, late %lld (load %s)\n",
                static_cast<long long>(peer.frames), seconds, peer.frames / seconds, peer.cpu,
                static_cast<long long>(peer.late), loadAverage().c_str());
        }
        auto byFps = [](const RunResult& a, const RunResult& b) {
            return a.frames / a.seconds < b.frames / b.seconds;
        };
        const auto [worst, best] = std::minmax_element(results.begin(), results.end(), byFps);
        int64_t maxLate = 0;
        for (const auto& r : results)
            maxLate = std::max(maxLate, r.late);
        char peerText[64] = "n/a";
        if (peer.ran)
            std::snprintf(peerText, sizeof peerText, "%.2f, late %lld", peer.frames / seconds,
                static_cast<long long>(peer.late));
        std::printf(
            "capture: fps %.2f best, %.2f worst, late %lld at most in %d run(s) of %g s at %d fps "
            "(%d windows, %d hidden); ffmpeg x11grab fps %s; cores %u, load %s\n",
            best->frames / best->seconds, worst->frames / worst->seconds,
            static_cast<long long>(maxLate), runs, seconds, fps, windowCount, hiddenCount, peerText,
            qv::bench::cores(), loadAverage().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "capture_bench: %s\n", e.what());
        return 1;
    }
}

// Captures from the running X server for a while and reports how the stream kept pace:
//   capture_bench --seconds S [--display N | --area X,Y,W,H | --window XID] --fps F [--cursor]
// Closing line: frames N, seconds S, fps X, cpu U s, late L

#include "platform/CaptureStream.h"
#include "platform/HostClock.h"
#include "platform/ShareableContentProvider.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace qv::platform;

namespace {

[[noreturn]] void usage(const char* message)
{
    std::fprintf(stderr, "capture_bench: %s\nusage: capture_bench --seconds S [--display N | --area X,Y,W,H | --window XID] --fps F [--cursor]\n", message);
    std::exit(2);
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
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(("missing value for " + arg).c_str());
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
        else
            usage(("unknown argument " + arg).c_str());
    }
    if (seconds <= 0 || fps <= 0)
        usage("--seconds and --fps must be positive");

    try {
        auto content = ShareableContentProvider::load();
        if (displayIndex < 0 || displayIndex >= static_cast<int>(content.displays.size()))
            usage("no such display");
        StreamConfiguration config;
        config.minimumFrameInterval = MediaTime(1, fps);
        config.showsCursor = cursor;
        ContentFilter filter = ContentFilter::displayExcluding(content.displays[displayIndex], {}, {});
        if (window) {
            ShareableWindow w;
            w.windowID = window;
            filter = ContentFilter::desktopIndependentWindow(w);
        } else if (area) {
            config.sourceRect = *area;
            config.width = static_cast<int>(area->width);
            config.height = static_cast<int>(area->height);
        }
        CaptureStream stream(filter, config);
        std::atomic<bool> failed{false};
        stream.setOutputHandler([](const SampleBufferRef&, StreamOutputType) {});
        stream.setStopHandler([&](const CaptureStreamError& e) {
            std::fprintf(stderr, "capture_bench: stream stopped: %s\n", e.what());
            failed = true;
        });
        stream.start();
        const int64_t start = HostClock::nowNanoseconds();
        while (!failed && HostClock::nowNanoseconds() - start < static_cast<int64_t>(seconds * 1e9))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stream.stop();
        const double elapsed = (HostClock::nowNanoseconds() - start) / 1e9;
        auto stats = stream.statistics();
        std::printf("frames %lld, seconds %.2f, fps %.2f, cpu %.2f s, late %lld\n",
                    static_cast<long long>(stats.frames), elapsed, stats.frames / elapsed,
                    stats.cpuNanoseconds / 1e9, static_cast<long long>(stats.late));
        return failed ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "capture_bench: %s\n", e.what());
        return 1;
    }
}

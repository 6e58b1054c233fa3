// Moves the pointer with XTest on the running X server through the live cursor overlay (the real
// controller, its pointer monitor and its windows) and measures how far the pointer window lags:
//   overlay_bench --seconds S --rate HZ [--style highlight|circle|arrow|pointer] [--magnifier]
// A move's lag runs from its XTest call to the first ConfigureNotify of the pointer window, seen
// on a second connection, at or past its position (each move goes to a new place along one
// path). CPU is the whole process's (the XTest driver and the watcher included) over the run.
// Closing line: moves, lag p50 and p99, the screen's refresh rate (60 where the server reports
// none), cpu as a share of one core, the driver's and watcher's part of it, the overlay's own
// share (the rest), the cores and the load average; with the magnifier, a line before it
// counts the magnifier's pictures shown and the screen reads asked for.

#include "BenchCores.h"
#include "model/Constants.h"
#include "platform/x11/ShareableContentProvider.h"
#include "recording/CursorOverlayController.h"
#include "ui/overlays/CursorOverlayWindowSet.h"
#include "ui/overlays/OverlayWindow.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kUsage = "usage: overlay_bench --seconds S --rate HZ "
                           "[--style highlight|circle|arrow|pointer] [--magnifier]\n";

[[noreturn]] void usage(const std::string& message)
{
    std::fprintf(stderr, "overlay_bench: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

using Clock = std::chrono::steady_clock;

double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage {};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The place of move i: a left-to-right sweep, one pixel a move, a new row every 600 moves.
std::pair<int, int> movePosition(int i)
{
    return { 100 + i % 600, 100 + (i / 600) * 4 };
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 0;
    double rate = 0;
    std::string style = "highlight";
    bool magnifier = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&] {
            if (i + 1 >= argc)
                usage(arg + " needs a value");
            return std::string(argv[++i]);
        };
        if (arg == "--seconds")
            seconds = std::atof(value().c_str());
        else if (arg == "--rate")
            rate = std::atof(value().c_str());
        else if (arg == "--style")
            style = value();
        else if (arg == "--magnifier")
            magnifier = true;
        else
            usage("unknown argument " + arg);
    }
    if (seconds <= 0 || rate <= 0)
        usage("--seconds and --rate must be positive");
    std::optional<qv::CursorStyle> cursorStyle;
    if (style != "highlight") {
        cursorStyle = qv::cursorStyleFromRawValue(style);
        if (!cursorStyle)
            usage("unknown style " + style);
    }

    // Qt reads options of its own ("-style") from what it is given: give it the name alone.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // As the application's capture engine names it, so the magnifier leaves our windows out of
    // its picture as it does there (composing what lies beneath them).
    qv::platform::ShareableContentProvider::setOwnApplication(
        qv::Constants::bundleIdentifier(), std::string(qv::Constants::WindowTitle::modeSelection));
    auto windows = std::make_shared<qv::ui::CursorOverlayWindowSet>();
    qv::CursorOverlayController controller(windows);
    if (cursorStyle)
        controller.configureCustomCursor(cursorStyle, 24, true, true, true, {});
    controller.setHighlightEnabled(true);
    controller.setMagnifierEnabled(magnifier);
    int handled = 0;
    controller.setCursorMoveHandler([&](qv::platform::Point) { ++handled; });
    controller.startMonitoring();
    if (!controller.isMonitoring()) {
        std::fprintf(stderr, "overlay_bench: the pointer monitor did not start\n");
        return 1;
    }
    const auto window = static_cast<xcb_window_t>(windows->pointerWindow().winId());

    xcb_connection_t* watch = xcb_connect(nullptr, nullptr);
    xcb_connection_t* drive = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(watch) || xcb_connection_has_error(drive)) {
        std::fprintf(stderr, "overlay_bench: no X server\n");
        return 1;
    }
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(watch, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(watch);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(drive)).data->root;

    const int total = static_cast<int>(seconds * rate);
    std::vector<Clock::time_point> sent(total);
    std::vector<double> lags(total, -1);
    std::map<std::pair<int, int>, int> indexOf;
    for (int i = 0; i < total; ++i)
        indexOf[movePosition(i)] = i;
    std::mutex mutex;
    std::atomic<int> sentCount { 0 };

    // Wakes the watcher at the end: the server sends nothing once the windows stand still.
    const int wake = eventfd(0, EFD_CLOEXEC);
    // The driver's and the watcher's own share of the process's CPU.
    double benchCpu = 0;
    std::thread watcher([&] {
        pthread_setname_np(pthread_self(), "bench-watch");
        const double watchBefore = cpuSeconds(RUSAGE_THREAD);
        int next = 0; // the first move not yet seen
        pollfd fds[2] = { { xcb_get_file_descriptor(watch), POLLIN, 0 }, { wake, POLLIN, 0 } };
        for (;;) {
            xcb_generic_event_t* event = xcb_poll_for_event(watch);
            if (!event) {
                if (xcb_connection_has_error(watch) || (poll(fds, 2, -1) < 0 && errno != EINTR)
                    || (fds[1].revents & POLLIN))
                    break;
                continue;
            }
            const auto now = Clock::now();
            if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
                auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                const auto found = indexOf.find(
                    { configure->x + configure->width / 2, configure->y + configure->height / 2 });
                std::lock_guard lock(mutex);
                if (found != indexOf.end() && found->second < sentCount.load()) {
                    for (; next <= found->second; ++next)
                        lags[next]
                            = std::chrono::duration<double, std::milli>(now - sent[next]).count();
                }
            }
            std::free(event);
        }
        std::lock_guard lock(mutex);
        benchCpu += cpuSeconds(RUSAGE_THREAD) - watchBefore;
    });

    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    std::thread driver([&] {
        pthread_setname_np(pthread_self(), "bench-drive");
        const auto period = std::chrono::duration<double>(1.0 / rate);
        for (int i = 0; i < total; ++i) {
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(period * i));
            const auto [x, y] = movePosition(i);
            {
                std::lock_guard lock(mutex);
                sent[i] = Clock::now();
                sentCount = i + 1;
            }
            xcb_test_fake_input(drive, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, x, y, 0);
            xcb_flush(drive);
        }
        std::lock_guard lock(mutex);
        benchCpu += cpuSeconds(RUSAGE_THREAD);
    });

    // Runs the windows until the last move has had a second to show.
    QTimer::singleShot(static_cast<int>(seconds * 1000) + 1000, &app, [&] { app.quit(); });
    app.exec();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuBefore;
    driver.join();
    const uint64_t one = 1;
    [[maybe_unused]] auto written = write(wake, &one, sizeof one);
    watcher.join();
    close(wake);
    xcb_disconnect(drive);
    controller.stopMonitoring();
    xcb_disconnect(watch);

    std::vector<double> seen;
    for (double lag : lags)
        if (lag >= 0)
            seen.push_back(lag);
    std::sort(seen.begin(), seen.end());
    auto percentile = [&](double p) {
        return seen.empty() ? 0.0
                            : seen[std::min(seen.size() - 1, static_cast<size_t>(p * seen.size()))];
    };
    double refresh
        = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->refreshRate() : 0;
    if (refresh <= 0)
        refresh = 60;
    double load[3] = {};
    getloadavg(load, 3);
    if (seen.empty()) {
        std::fprintf(stderr, "overlay_bench: no move reached the pointer window\n");
        return 1;
    }
    if (seen.size() < static_cast<size_t>(total))
        std::printf("(%zu of %d moves never reached the pointer window; %d events handled)\n",
            static_cast<size_t>(total) - seen.size(), total, handled);
    if (magnifier)
        std::printf("magnifier pictures %d (%.0f a second), screen reads %d\n",
            windows->magnifierWindow().pictureCount(),
            windows->magnifierWindow().pictureCount() / seconds,
            windows->magnifierCapture().readCount());
    std::printf("moves %d, lag p50 %.2f ms p99 %.2f ms, refresh %.0f Hz, cpu %.1f %% of one core"
                " (%.1f %% of it the bench's own driver and watcher, %.1f %% the overlay's;"
                " %u cores, load %.2f)\n",
        total, percentile(0.5), percentile(0.99), refresh, 100 * cpu / wall, 100 * benchCpu / wall,
        100 * (cpu - benchCpu) / wall, qv::bench::cores(), load[0]);
    return 0;
}

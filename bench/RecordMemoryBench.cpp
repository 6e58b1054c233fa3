// A run of display recordings through one RecordingCoordinator on the running X server, as the
// application makes them one after the other, with the default settings (H.265, 60 fps, high
// quality, system audio), and the resident memory after launch, during each recording and once
// the app is idle after it:
//
//   record_memory_bench [--recordings N] [--seconds S] [--output DIR]
//
// (N: 20 by default; S: 6 s by default; DIR: where the recordings go, a temporary folder by
// default, where each recording is removed once measured.) The allocator is set up as the
// app's main sets it up (ProcessMemory::shareOneArena). One line per recording:
//   recording I: during rss P MB (peak), idle rss R MB; heap in use U MB, free F MB, arenas A
// (during: the highest of samples every 100 ms; idle: one second after the coordinator went
// back to idle; the heap's figures are the C library allocator's: what is in use, and what it
// keeps freed, whether resident or given back to the kernel). Before them, ffmpeg's x11grab
// with libx265 of the same display for as long, with its peak resident memory; after them a
// closing line:
//   after launch L MB, idle after each from MIN to MAX MB (last LAST), at most D MB above
//   launch, rise from the first idle to the last E MB; held while idle: heap in use H MB above
//   launch
// The bench fails (exit status 1) when a recording fails, or when the idle app holds more than
// 100 MB above its launch figure.

#include "BenchChild.h"
#include "BenchCores.h"
#include "BenchMemory.h"
#include "platform/core/ProcessMemory.h"
#include "recording/RecordingCoordinator.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace qv;
using bench::heapText;
using bench::megabytes;

namespace {

const char* kUsage = "usage: record_memory_bench [--recordings N] [--seconds S] [--output DIR]\n";
constexpr double kIdleBoundMB = 100;

struct Options {
    int recordings = 20;
    double seconds = 6;
    std::optional<std::filesystem::path> output;
};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "record_memory_bench: %s\n%s", message.c_str(), kUsage);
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
        if (arg == "--recordings")
            o.recordings = std::atoi(value().c_str());
        else if (arg == "--seconds")
            o.seconds = std::atof(value().c_str());
        else if (arg == "--output")
            o.output = value();
        else
            fail("unknown argument " + arg);
    }
    if (o.recordings < 1)
        fail("--recordings must be 1 or more");
    if (o.seconds <= 0)
        fail("--seconds must be more than 0");
    return o;
}

struct Sample {
    double duringPeakMB = 0;
    double idleMB = 0;
    platform::ProcessMemory::Heap heap;
};

struct Run {
    double launchMB = 0;
    platform::ProcessMemory::Heap launchHeap;
    std::optional<double> ffmpegMB;
    std::vector<Sample> samples;
    std::string error;
};

// ffmpeg's x11grab of the same display for as long, encoded with libx265 as our writer does:
// its peak resident memory in MB, none (with a line saying why) when it failed. Run while this
// process is small: a child's peak counts the pages its parent had resident when it forked.
std::optional<double> ffmpegPeakMB(const Options& o, const platform::Rect& area)
{
    const char* display = std::getenv("DISPLAY");
    if (!display) {
        std::fprintf(stderr, "record_memory_bench: ffmpeg x11grab needs DISPLAY\n");
        return std::nullopt;
    }
    const std::string size = std::to_string(static_cast<int>(area.width) & ~1) + "x"
        + std::to_string(static_cast<int>(area.height) & ~1);
    const std::string input = std::string(display) + "+" + std::to_string(static_cast<int>(area.x))
        + "," + std::to_string(static_cast<int>(area.y));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", o.seconds);
    const auto run = bench::runChild(
        { "ffmpeg", "-v", "error", "-nostdin", "-f", "x11grab", "-framerate", "60", "-video_size",
            size, "-t", seconds, "-i", input, "-c:v", "libx265", "-preset", "ultrafast",
            "-x265-params", "log-level=error", "-f", "null", "-" },
        bench::referenceTimeLimit(o.seconds));
    if (!run.ok()) {
        std::fprintf(stderr, "record_memory_bench: %s\n", run.error.c_str());
        return std::nullopt;
    }
    return run.peakRssKB / 1024.0;
}

// Waits until `done` holds, looking every 20 ms, for at most `seconds`.
QCoro::Task<bool> waitUntil(std::function<bool()> done, double seconds)
{
    const auto until = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return true;
}

QCoro::Task<> recordAll(const Options& o, const std::filesystem::path& folder, Run& run)
{
    try {
        // The application keeps one coordinator for its whole run.
        RecordingCoordinator coordinator;
        co_await QCoro::sleepFor(std::chrono::milliseconds(500));
        run.launchMB = megabytes(platform::ProcessMemory::residentBytes());
        run.launchHeap = platform::ProcessMemory::heap();
        std::printf(
            "after launch: rss %.1f MB; %s\n", run.launchMB, heapText(run.launchHeap).c_str());
        std::fflush(stdout);
        run.ffmpegMB = ffmpegPeakMB(o, (co_await coordinator.resolvePrimaryDisplay()).frame);
        if (!run.ffmpegMB)
            co_return;
        std::printf("ffmpeg x11grab + libx265 ultrafast, %g s: peak rss %.1f MB\n", o.seconds,
            *run.ffmpegMB);
        std::fflush(stdout);
        for (int i = 1; i <= o.recordings; ++i) {
            const auto display = co_await coordinator.resolvePrimaryDisplay();
            const auto mode = RecordingMode::screen(display);
            // The defaults: H.265, 60 fps, high quality, system audio.
            RecordingConfiguration configuration(mode, folder);
            co_await coordinator.prepareRecording(mode, configuration);
            co_await coordinator.startRecording();
            Sample sample;
            const auto start = std::chrono::steady_clock::now();
            for (;;) {
                sample.duringPeakMB = std::max(
                    sample.duringPeakMB, megabytes(platform::ProcessMemory::residentBytes()));
                const double left = o.seconds
                    - std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                          .count();
                if (left <= 0)
                    break;
                co_await QCoro::sleepFor(
                    std::chrono::milliseconds(std::min<int64_t>(std::llround(left * 1000), 100)));
            }
            co_await coordinator.stopRecording();
            std::filesystem::path file;
            if (const auto* done = coordinator.recordingState().as<RecordingState::Completed>())
                file = done->fileURL;
            if (!co_await waitUntil(
                    [&] {
                        return coordinator.recordingState().kind() == RecordingState::Kind::idle;
                    },
                    10)) {
                run.error = "the coordinator did not return to idle";
                co_return;
            }
            co_await QCoro::sleepFor(std::chrono::seconds(1));
            sample.idleMB = megabytes(platform::ProcessMemory::residentBytes());
            sample.heap = platform::ProcessMemory::heap();
            std::printf("recording %d: during rss %.1f MB (peak), idle rss %.1f MB; %s\n", i,
                sample.duringPeakMB, sample.idleMB, heapText(sample.heap).c_str());
            std::fflush(stdout);
            run.samples.push_back(sample);
            if (!o.output && !file.empty()) {
                std::error_code ignored;
                std::filesystem::remove(file, ignored);
                std::filesystem::remove(
                    file.parent_path() / (file.stem().string() + ".metadata.json"), ignored);
            }
        }
    } catch (const std::exception& error) {
        run.error = error.what();
    }
}

} // namespace

int main(int argc, char** argv)
{
    platform::ProcessMemory::shareOneArena();
    const Options options = parse(argc, argv);
    QCoreApplication app(argc, argv);
    // The app joins the session bus as it starts (its single-instance claim).
    QDBusConnection::sessionBus();
    QTemporaryDir temporary;
    std::filesystem::path folder;
    if (options.output)
        folder = std::filesystem::absolute(*options.output);
    else if (temporary.isValid())
        folder = temporary.path().toStdString();
    else
        fail("no temporary folder for the recordings");
    Run run;
    bool done = false;
    [](const Options& o, const std::filesystem::path& folder, Run& result,
        bool& finished) -> QCoro::Task<> {
        co_await recordAll(o, folder, result);
        finished = true;
        QCoreApplication::quit();
    }(options, folder, run, done);
    if (!done)
        app.exec();
    if (!run.error.empty())
        std::fprintf(stderr, "record_memory_bench: %s\n", run.error.c_str());
    if (!run.error.empty() || !run.ffmpegMB)
        return 1;
    double lowest = run.samples.front().idleMB, highest = lowest;
    for (const auto& s : run.samples) {
        lowest = std::min(lowest, s.idleMB);
        highest = std::max(highest, s.idleMB);
    }
    double load[3] = { 0, 0, 0 };
    getloadavg(load, 3);
    std::printf("machine: %u cores, load average %.2f %.2f %.2f\n", qv::bench::cores(), load[0],
        load[1], load[2]);
    std::printf("after launch %.1f MB, idle after each from %.1f to %.1f MB (last %.1f), at most "
                "%.1f MB above launch, rise from the first idle to the last %.1f MB; held while "
                "idle: heap in use %.1f MB above launch\n",
        run.launchMB, lowest, highest, run.samples.back().idleMB, highest - run.launchMB,
        run.samples.back().idleMB - run.samples.front().idleMB,
        megabytes(run.samples.back().heap.inUseBytes - run.launchHeap.inUseBytes));
    std::fflush(stdout);
    if (highest - run.launchMB > kIdleBoundMB) {
        std::fprintf(stderr,
            "record_memory_bench: the idle app holds more than %.0f MB above its launch figure\n",
            kIdleBoundMB);
        return 1;
    }
    return 0;
}

#pragma once
// What the whole-job benchmarks share: running a tool such as ffmpeg to make a fixture or do the
// same job, waiting in the event loop for what the program under test posts back, and
// percentiles of the times they take. A side of a comparison that fails (the reference program
// or ours) ends the benchmark with its error and a non-zero exit, never with a figure.
// Thread: main (the event loop's).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::bench {

// Runs args[0] with the rest as its arguments, its errors on ours; whether it ended well.
inline bool run(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(args.front(), args.mid(1));
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The seconds that a run of `args` (as run() takes them) lasts; none when it failed, which a
// line on the error stream says.
inline std::optional<double> timedRun(const QStringList& args)
{
    QElapsedTimer clock;
    clock.start();
    if (!run(args)) {
        std::fprintf(
            stderr, "%s failed: %s\n", qPrintable(args.front()), qPrintable(args.join(' ')));
        return std::nullopt;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// A recording of a desktop as the writer would make it, for the benchmarks that read one.
struct ScreenLikeMovie {
    int seconds = 60;
    int fps = 30;
    // x264's preset and the bit rate the writer picks for such a recording.
    QString preset = QStringLiteral("superfast");
    int kilobitsPerSecond = 6998;
    int keyInterval = 60; // frames
    int slices = 1; // a picture's slices (the writer's: X264Options::slices)
    bool withSound = true;
};

// Makes `movie` with the ffmpeg program: a still wallpaper, a window of text
// lines, a small video playing in another window and the pointer wandering over them, 1080p
// H.264 with key frames at the set interval only, and a tone in AAC when asked. Still parts
// cost little of the bit rate, as in a real recording.
inline bool makeScreenLikeMovie(const std::filesystem::path& movie, const ScreenLikeMovie& m)
{
    const auto wallpaper = std::filesystem::path(movie).replace_extension(".wallpaper.png");
    if (!run({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "mandelbrot=size=1920x1080",
            "-frames:v", "1", QString::fromStdString(wallpaper.string()) }))
        return false;
    const QString rate = QString::number(m.fps), seconds = QString::number(m.seconds);
    const QString source = ":rate=" + rate + ":d=" + seconds;
    QStringList args { "ffmpeg", "-v", "error", "-y", "-loop", "1", "-framerate", rate, "-t",
        seconds, "-i", QString::fromStdString(wallpaper.string()), "-f", "lavfi", "-i",
        "color=c=white:size=1000x700" + source + ",drawgrid=w=iw:h=18:t=2:c=0x8a8a8a", "-f",
        "lavfi", "-i", "testsrc2=size=480x270" + source, "-f", "lavfi", "-i",
        "color=c=black:size=14x22" + source };
    if (m.withSound)
        args << "-f"
             << "lavfi"
             << "-i"
             << "sine=frequency=440:sample_rate=48000:d=" + seconds;
    args << "-filter_complex"
         << "[0][1]overlay=160:120[a];[a][2]overlay=1280:260[b];"
            "[b][3]overlay=x='600+400*sin(t/3)':y='500+250*cos(t/2)':eval=frame[v]"
         << "-map"
         << "[v]";
    if (m.withSound)
        args << "-map"
             << "4:a"
             << "-c:a"
             << "aac";
    args << "-c:v"
         << "libx264"
         << "-preset" << m.preset << "-b:v" << QString::number(m.kilobitsPerSecond) + "k"
         << "-slices" << QString::number(m.slices) << "-g" << QString::number(m.keyInterval)
         << "-keyint_min" << QString::number(m.keyInterval) << "-sc_threshold"
         << "0"
         << "-pix_fmt"
         << "yuv420p"
         << "-colorspace"
         << "bt709"
         << "-t" << seconds << QString::fromStdString(movie.string());
    const bool made = run(args);
    std::filesystem::remove(wallpaper);
    return made;
}

// Sleeps in the event loop until an event comes (what the model and the player post back are
// events), checking `done` after each; a tick every 50 ms bounds the wait for the timeout.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 600000)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The recording package a benchmark opens: `package` as given, else a new folder in the
// temporary one named after the benchmark and the process, put in `made` for the benchmark to
// remove at its end. A folder that holds no package yet is made by `make` (and kept, for the
// runs after this one); false, said on the error stream, when that failed.
inline bool preparePackage(std::filesystem::path& package, std::filesystem::path& made,
    const std::string& name, double seconds,
    const std::function<bool(const std::filesystem::path&)>& make)
{
    if (package.empty()) {
        made = std::filesystem::temp_directory_path()
            / (name + "_" + std::to_string(QCoreApplication::applicationPid()));
        package = made;
    }
    if (std::filesystem::exists(package / ".metadata.json"))
        return true;
    std::fprintf(stderr, "making a %g s package in %s\n", seconds, package.c_str());
    if (make(package))
        return true;
    std::fprintf(stderr, "ffmpeg failed\n");
    return false;
}

// The value at fraction `p` (0…1) of the sorted values, the nearest rank; 0 for none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace qv::bench

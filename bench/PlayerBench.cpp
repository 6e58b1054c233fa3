// The trimmer's load and seek path on an hour-long recording: player_bench [--movie FILE]
// [--seeks N]. Without a movie it makes one with the ffmpeg program: a one-minute 1080p30
// screen-like H.264 clip (a key frame every 2 s, AAC sound) looped to an hour by stream copy,
// and an hour of metadata beside it. It times, through the trimmer model, the item becoming
// ready, the metadata and the waveform, then N exact seeks (random, a third just before a key
// frame), and ffmpeg's own seek to one frame for comparison. Closing line:
//   ready R s, metadata M s, waveform W s, seek median A ms p95 B ms max C ms, ffmpeg seek D ms,
//   cores K

#include "editing/VideoTrimmerViewModel.h"
#include "model/RecordingMetadata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace qv;
using platform::MediaTime;

namespace {

bool run(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(args.front(), args.mid(1));
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 600000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

std::filesystem::path makeMovie(const std::filesystem::path& dir)
{
    const auto clip = dir / "clip.mp4";
    const auto movie = dir / "Hour.mov";
    std::fprintf(stderr, "making the one-minute clip...\n");
    if (!run({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
            "testsrc2=size=1920x1080:rate=30:d=60", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000:d=60", "-c:v", "libx264", "-preset", "ultrafast",
            "-tune", "stillimage", "-g", "60", "-keyint_min", "60", "-sc_threshold", "0",
            "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-c:a", "aac",
            QString::fromStdString(clip.string()) }))
        return {};
    std::fprintf(stderr, "looping it to an hour...\n");
    if (!run({ "ffmpeg", "-v", "error", "-y", "-stream_loop", "59", "-i",
            QString::fromStdString(clip.string()), "-c", "copy",
            QString::fromStdString(movie.string()) }))
        return {};
    // An hour of metadata: cursor samples at 30 Hz and a click every 10 s.
    RecordingMetadata metadata(3600, { 1920, 1080 }, 30);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    double x = 0.5, y = 0.5;
    for (int i = 0; i < 3600 * 30; ++i) {
        x = std::clamp(x + (unit(random) - 0.5) * 0.01, 0.0, 1.0);
        y = std::clamp(y + (unit(random) - 0.5) * 0.01, 0.0, 1.0);
        metadata.cursorPositions.emplace_back(i / 30.0, platform::Point { x, y });
        if (i % 300 == 0)
            metadata.cursorClicks.emplace_back(
                i / 30.0, platform::Point { x, y }, ClickType::leftClick);
    }
    std::ofstream(dir / "Hour.metadata.json") << metadata.encodedJson();
    return movie;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::filesystem::path movie;
    int seeks = 100;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--movie" && i + 1 < argc)
            movie = argv[++i];
        else if (arg == "--seeks" && i + 1 < argc)
            seeks = std::max(1, std::atoi(argv[++i]));
    }
    const auto dir = std::filesystem::temp_directory_path() / "qv-player-bench";
    if (movie.empty()) {
        std::filesystem::create_directories(dir);
        movie = dir / "Hour.mov";
        if (!std::filesystem::exists(movie) || !std::filesystem::exists(dir / "Hour.metadata.json"))
            movie = makeMovie(dir);
        if (movie.empty()) {
            std::fprintf(stderr, "ffmpeg could not make the movie\n");
            return 1;
        }
    }

    VideoTrimmerViewModel model;
    QElapsedTimer clock;
    clock.start();
    double ready = -1, metadata = -1, waveform = -1;
    bool failed = false;
    model.loadVideo(movie, [&](std::optional<platform::MediaError> error) {
        failed = error.has_value();
        ready = clock.nsecsElapsed() / 1e9;
    });
    waitFor([&] {
        if (metadata < 0 && model.metadata())
            metadata = clock.nsecsElapsed() / 1e9;
        if (waveform < 0 && !model.waveformSamples().empty())
            waveform = clock.nsecsElapsed() / 1e9;
        return failed || (ready >= 0 && metadata >= 0 && waveform >= 0);
    });
    if (failed) {
        std::fprintf(stderr, "the movie did not open\n");
        return 1;
    }

    auto player = model.playerView().player();
    const double duration = player->currentItem()->duration().seconds();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> anywhere(0, duration - 0.1);
    std::vector<double> times;
    for (int i = 0; i < seeks; ++i) {
        double t = anywhere(random);
        if (i % 3 == 2) // the last frame before a key frame: the longest decode of its group
            t = std::max(0.0, std::floor(t / 2) * 2 + 2 - 1.0 / 30);
        QElapsedTimer one;
        one.start();
        bool done = false;
        player->seek(MediaTime::fromSeconds(t, 600), MediaTime::zero(), MediaTime::zero(),
            [&](bool) { done = true; });
        waitFor([&] { return done; });
        times.push_back(one.nsecsElapsed() / 1e6);
    }

    std::vector<double> ffmpegTimes;
    for (int i = 0; i < 5; ++i) {
        const double t = std::floor(anywhere(random) / 2) * 2 + 2 - 1.0 / 30;
        QElapsedTimer one;
        one.start();
        run({ "ffmpeg", "-v", "error", "-ss", QString::number(t, 'f', 3), "-i",
            QString::fromStdString(movie.string()), "-frames:v", "1", "-f", "null", "-" });
        ffmpegTimes.push_back(one.nsecsElapsed() / 1e6);
    }

    double load[3] = { 0, 0, 0 };
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = 0;
        std::fclose(f);
    }
    model.cleanup();
    std::printf("ready %.2f s, metadata %.2f s, waveform %.2f s, seek median %.1f ms p95 %.1f ms "
                "max %.1f ms, ffmpeg seek %.1f ms, cores %u (load average %.2f)\n",
        ready, metadata, waveform, percentile(times, 0.5), percentile(times, 0.95),
        percentile(times, 1.0), percentile(ffmpegTimes, 0.5), std::thread::hardware_concurrency(),
        load[0]);
    return 0;
}

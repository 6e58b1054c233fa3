// The trimmer's load and seek path on an hour-long recording: player_bench [--movie FILE]
// [--seeks N]. Without a movie it makes one with the ffmpeg program: a one-minute 1080p30
// screen-like H.264 clip (a still desktop with a text window, a small playing video and a
// moving pointer; a key frame every 2 s; AAC sound) at the bit rate a high-quality 1080p30
// recording is written with, looped to an hour by stream copy, and an hour of metadata beside
// it. It times, through the trimmer model, the item becoming ready, the metadata (M is "none"
// for a movie with no metadata file beside it) and the waveform, then N exact seeks (random, a
// third just before a key frame), and ffmpeg's own seek to one frame for comparison. The load
// average is printed on a line of its own, then the closing line:
//   ready R s, metadata M s, waveform W s, seek median A ms p95 B ms max C ms, ffmpeg seek D ms,
//   cores K

#include "BenchCores.h"
#include "BenchSupport.h"
#include "editing/VideoTrimmerViewModel.h"
#include "model/RecordingMetadata.h"
#include "platform/writer/X264Options.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace qv;
using bench::percentile;
using bench::run;
using bench::waitFor;
using platform::MediaTime;

namespace {

std::filesystem::path makeMovie(const std::filesystem::path& dir)
{
    const auto clip = dir / "clip.mp4";
    const auto movie = dir / "ScreenHour.mov";
    std::fprintf(stderr, "making the one-minute clip...\n");
    // At the rate the writer asks of a high-quality 1080p30 recording (width × height × 30 / 8
    // × 0.9 bits a second), with the preset and slices it picks for it.
    bench::ScreenLikeMovie clipMovie;
    clipMovie.slices = platform::X264Options::slices(1080);
    if (!bench::makeScreenLikeMovie(clip, clipMovie))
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
    std::ofstream(dir / "ScreenHour.metadata.json") << metadata.encodedJson();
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
        movie = dir / "ScreenHour.mov";
        if (!std::filesystem::exists(movie)
            || !std::filesystem::exists(dir / "ScreenHour.metadata.json"))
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
    const auto metadataFile = VideoTrimmerViewModel::metadataFile(movie);
    const bool hasMetadata = metadataFile && std::filesystem::exists(*metadataFile);
    model.loadVideo(movie, [&](std::optional<platform::MediaError> error) {
        failed = error.has_value();
        ready = clock.nsecsElapsed() / 1e9;
    });
    const bool loaded = waitFor([&] {
        if (metadata < 0 && model.metadata())
            metadata = clock.nsecsElapsed() / 1e9;
        if (waveform < 0 && !model.waveformSamples().empty())
            waveform = clock.nsecsElapsed() / 1e9;
        return failed || (ready >= 0 && (metadata >= 0 || !hasMetadata) && waveform >= 0);
    });
    if (failed || !loaded) {
        std::fprintf(stderr, "the movie %s\n",
            failed ? "did not open" : "did not give its metadata and waveform in time");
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
        std::optional<bool> finished;
        player->seek(MediaTime::fromSeconds(t, 600), MediaTime::zero(), MediaTime::zero(),
            [&](bool completed) { finished = completed; });
        if (!waitFor([&] { return finished.has_value(); }) || !*finished) {
            std::fprintf(
                stderr, "the seek to %.3f s did not %s\n", t, finished ? "finish" : "end in time");
            return 1;
        }
        times.push_back(one.nsecsElapsed() / 1e6);
    }

    std::vector<double> ffmpegTimes;
    for (int i = 0; i < 5; ++i) {
        const double t = std::floor(anywhere(random) / 2) * 2 + 2 - 1.0 / 30;
        const auto seconds
            = bench::timedRun({ "ffmpeg", "-v", "error", "-ss", QString::number(t, 'f', 3), "-i",
                QString::fromStdString(movie.string()), "-frames:v", "1", "-f", "null", "-" });
        if (!seconds)
            return 1;
        ffmpegTimes.push_back(*seconds * 1000);
    }

    double load[3] = { 0, 0, 0 };
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = 0;
        std::fclose(f);
    }
    model.cleanup();
    char metadataText[32] = "none";
    if (hasMetadata)
        std::snprintf(metadataText, sizeof metadataText, "%.2f", metadata);
    std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::printf("ready %.2f s, metadata %s s, waveform %.2f s, seek median %.1f ms p95 %.1f ms "
                "max %.1f ms, ffmpeg seek %.1f ms, cores %u\n",
        ready, metadataText, waveform, percentile(times, 0.5), percentile(times, 0.95),
        percentile(times, 1.0), percentile(ffmpegTimes, 0.5), qv::bench::cores());
    return 0;
}

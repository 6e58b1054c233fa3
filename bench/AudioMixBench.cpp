// The audio package player's mixed export of an hour-long package beside ffmpeg mixing the
// same tracks: audio_mix_bench [--package DIR] [--output FILE]. Without a package it makes one
// with the ffmpeg program: two AAC tracks of different tones (a minute each, looped to an hour
// by stream copy) and an "info.json" with the microphone at 0.5. Pinned to one core, it loads
// the package through AudioPlayerManager and times the mixed AAC export, then times
// `ffmpeg -threads 1` mixing the same tracks with the same volumes into AAC at 128 kbit/s.
// Closing line:
//   mix S s (X× real time, cpu C s), ffmpeg A s (Y×, cpu D s), ratio S/A R, cpu C/D Q,
//   rss M MB, cores K, load L
// X is over the sound in the mix: ffprobe reads its length, and a mix shorter than the package
// fails the run.
// Targets: X at least 50, S at most 1.1 A, rss under 100 MB. On a loaded machine the core is
// shared with other programs, which give way to the export's three busy threads more than to
// ffmpeg's one: there the cpu times say more than the wall times.

#include "BenchChild.h"
#include "BenchCores.h"
#include "BenchSupport.h"
#include "model/AudioPackageInfo.h"
#include "ui/audioplayer/AudioPlayerManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <sched.h>
#include <sys/resource.h>

using namespace qv;
using bench::run;

namespace {

QString q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// One track: a minute of a tone in AAC, looped to an hour by stream copy.
bool makeTrack(const std::filesystem::path& dir, const std::string& name, int hz)
{
    const auto minute = dir / (name + "-minute.m4a");
    return run({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
               QString("sine=frequency=%1:sample_rate=48000:duration=60").arg(hz), "-af",
               "volume=2", "-ac", "2", "-c:a", "aac", "-b:a", "128k", q(minute) })
        && run({ "ffmpeg", "-v", "error", "-y", "-stream_loop", "59", "-i", q(minute), "-c", "copy",
            q(dir / (name + ".m4a")) });
}

std::filesystem::path makePackage(const std::filesystem::path& dir)
{
    const auto package = dir / "Audio Recording Hour.qma";
    if (std::filesystem::exists(package / "info.json"))
        return package;
    std::filesystem::create_directories(package);
    std::fprintf(stderr, "making the hour-long package...\n");
    if (!makeTrack(package, "sys", 440) || !makeTrack(package, "mic", 660))
        return {};
    AudioPackageInfo info;
    info.micVol = 0.5f;
    std::ofstream(package / "info.json") << info.encode();
    return package;
}

// Processor seconds of this process (RUSAGE_SELF) or of its waited-for children.
double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double loadAverage()
{
    double load[3] = { 0, 0, 0 };
    if (getloadavg(load, 3) != 3)
        return 0;
    return load[0];
}

} // namespace

int main(int argc, char** argv)
{
    // One core for this process and everything it starts (ffmpeg inherits the mask).
    cpu_set_t one;
    CPU_ZERO(&one);
    const int core = std::max(0, sched_getcpu());
    CPU_SET(core, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        std::fprintf(stderr, "could not pin to core %d; running unpinned\n", core);
    QCoreApplication app(argc, argv);

    std::filesystem::path package, output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--package" && i + 1 < argc)
            package = argv[++i];
        else if (arg == "--output" && i + 1 < argc)
            output = argv[++i];
    }
    const auto dir = std::filesystem::temp_directory_path() / "qv-audio-mix-bench";
    std::filesystem::create_directories(dir);
    if (package.empty())
        package = makePackage(dir);
    if (package.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the package\n");
        return 1;
    }
    if (output.empty())
        output = dir / "mix.m4a";
    const auto reference = output.parent_path() / ("ffmpeg-" + output.filename().string());
    std::filesystem::remove(output);
    std::filesystem::remove(reference);

    AudioPackageInfo info;
    try {
        std::ifstream in(package / "info.json");
        std::stringstream text;
        text << in.rdbuf();
        info = AudioPackageInfo::decode(text.str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot read info.json: %s\n", e.what());
        return 1;
    }
    info.encoder = "aac";

    ui::AudioPlayerManager manager;
    manager.loadAudioFiles(info.format, package, info.encoder, info.exportMP3);
    manager.setSysVol(info.sysVol);
    manager.setMicVol(info.micVol);
    if (!manager.hasTracks() || manager.audioLength() <= 0) {
        std::fprintf(stderr, "the package did not load\n");
        return 1;
    }
    const double length = manager.audioLength();

    std::fprintf(stderr, "exporting %.0f s of mix on core %d...\n", length, core);
    std::optional<ExportResult> result;
    QEventLoop waiting; // asleep until the result comes: the core is the export's
    QElapsedTimer clock;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    clock.start();
    manager.exportTo(output, [&](ExportResult r) {
        result = std::move(r);
        waiting.quit();
    });
    if (!result)
        waiting.exec();
    const double mixSeconds = clock.nsecsElapsed() / 1e9;
    const double mixCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    if (const auto* error = std::get_if<ExportError>(&*result)) {
        std::fprintf(stderr, "the export failed: %s\n", error->message.c_str());
        return 1;
    }
    // The figures are about the sound in the file: all of the package's, to an AAC frame.
    const auto probed = bench::runChild({ "ffprobe", "-v", "error", "-show_entries",
                                            "format=duration", "-of", "csv=p=0", output.string() },
        bench::referenceTimeLimit(0));
    const double written = probed.ok() ? std::atof(probed.output.c_str()) : 0;
    if (!probed.ok() || written < length - 1024.0 / 48000) {
        std::fprintf(stderr, "the mix holds %.3f s of the package's %.3f s%s%s\n", written, length,
            probed.ok() ? "" : ": ", probed.error.c_str());
        return 1;
    }

    std::fprintf(stderr, "ffmpeg mixing the same tracks...\n");
    const auto volume = [](float v) { return QString::number(double(v), 'g', 9); };
    const double childCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    clock.restart();
    const bool ffmpegDone = run({ "ffmpeg", "-v", "error", "-y", "-threads", "1", "-i",
        q(package / ("sys." + info.format)), "-threads", "1", "-i",
        q(package / ("mic." + info.format)), "-filter_complex_threads", "1", "-filter_complex",
        QString("[0:a]volume=%1[s];[1:a]volume=%2[m];[s][m]amix=inputs=2:duration=first:"
                "normalize=0[mix]")
            .arg(volume(manager.sysVol()), volume(manager.micVol())),
        "-map", "[mix]", "-threads", "1", "-c:a", "aac", "-b:a", "128k", "-ar", "48000", "-ac", "2",
        q(reference) });
    const double ffmpegSeconds = clock.nsecsElapsed() / 1e9;
    const double ffmpegCpu = cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
    if (!ffmpegDone) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("mix %.2f s (%.0f× real time, cpu %.2f s), ffmpeg %.2f s (%.0f×, cpu %.2f s), "
                "ratio %.3f, cpu %.3f, rss %.0f MB, cores %u, load %.2f\n",
        mixSeconds, length / mixSeconds, mixCpu, ffmpegSeconds, length / ffmpegSeconds, ffmpegCpu,
        mixSeconds / ffmpegSeconds, mixCpu / ffmpegCpu, usage.ru_maxrss / 1024.0,
        qv::bench::cores(), loadAverage());
    return 0;
}

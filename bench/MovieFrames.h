#pragma once
// The pictures a benchmark's movie really holds, counted by decoding its first video stream with
// ffprobe. Figures per picture are taken over these: a writer that lets pictures go looks faster
// than it is when the pictures handed to it are counted instead, so a movie that holds fewer
// than were asked for fails the benchmark. Plain POSIX, no Qt (BenchChild).

#include "BenchChild.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv::bench {

struct MovieFrames {
    long long count = 0;
    // Empty when the movie was decoded and holds every picture asked for; else what is wrong,
    // naming the movie.
    std::string error;
    bool ok() const { return error.empty(); }
};

// Decodes `movie` (about `seconds` long) and counts its pictures against `asked`.
inline MovieFrames framesInMovie(
    const std::filesystem::path& movie, long long asked, double seconds)
{
    MovieFrames frames;
    // However loaded the machine, ffprobe decodes ten frames a second.
    const auto run
        = runChild({ "ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", movie.string() },
            referenceTimeLimit(seconds) + static_cast<double>(asked) / 10);
    if (!run.ok()) {
        frames.error = run.error;
        return frames;
    }
    char* end = nullptr;
    frames.count = std::strtoll(run.output.c_str(), &end, 10);
    if (end == run.output.c_str())
        frames.error = movie.string() + " has no video stream that ffprobe can decode";
    else if (frames.count < asked)
        frames.error = movie.string() + " holds " + std::to_string(frames.count) + " of the "
            + std::to_string(asked) + " frames asked for";
    return frames;
}

} // namespace qv::bench

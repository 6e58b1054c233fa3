#pragma once
// Movies made with the ffmpeg program for the player and trimmer tests. The index movie shows
// its frame number as nine blocks of 40 pixels across (bit 0 at the left, white for 1), so a
// decoded picture tells which frame it is; ffprobe's list of frame times says which frame is on
// screen at a time. A turned movie is stored on its side and shown upright through its track's
// display matrix.

#include "TestSupport.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

struct IndexMovieOptions {
    double seconds = 10;
    int fps = 30;
    int gop = 30; // a key frame every `gop` frames
    bool audio = true; // a 440 Hz tone at 48 kHz, AAC
    std::string extra; // further output options
};

// Makes the index movie at `file`; false when ffmpeg failed.
inline bool makeIndexMovie(const std::filesystem::path& file, const IndexMovieOptions& o = {})
{
    std::vector<std::string> args = { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
        "color=c=black:s=360x48:r=" + std::to_string(o.fps) + ":d=" + std::to_string(o.seconds)
            + ",format=gray,geq=lum='255*mod(floor(N/pow(2\\,floor(X/40)))\\,2)'" };
    if (o.audio) {
        args.insert(args.end(),
            { "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000:d=" + std::to_string(o.seconds) });
    }
    args.insert(args.end(),
        { "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "10", "-g", std::to_string(o.gop),
            "-keyint_min", std::to_string(o.gop), "-sc_threshold", "0", "-colorspace", "bt709",
            "-color_primaries", "bt709", "-color_trc", "bt709" });
    if (o.audio)
        args.insert(args.end(), { "-c:a", "aac", "-shortest" });
    std::istringstream extra(o.extra);
    for (std::string word; extra >> word;)
        args.push_back(word);
    args.push_back(file.string());
    return runProgram(args).exitCode == 0;
}

// The frame number an index picture shows (BGRA rows), or -1 when it shows none.
inline int frameIndexOf(const uint8_t* bgra, int width, int height, int stride)
{
    if (width < 360 || height < 48)
        return -1;
    const uint8_t* row = bgra + static_cast<size_t>(24) * stride;
    int index = 0;
    for (int bit = 0; bit < 9; ++bit) {
        const uint8_t* px = row + (40 * bit + 20) * 4;
        int value = (px[0] + px[1] + px[2]) / 3;
        if (value > 200)
            index |= 1 << bit;
        else if (value > 55)
            return -1; // neither black nor white: no index picture
    }
    return index;
}

// The presentation times of a movie's video frames, in order, as ffprobe reads them.
inline std::vector<double> frameTimes(const std::filesystem::path& file)
{
    auto r = runProgram({ "ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
        "frame=pts_time", "-of", "csv=p=0", file.string() });
    std::vector<double> times;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            times.push_back(std::stod(line));
    }
    return times;
}

// Which frame is on screen at `time` (the last one starting at or before it; the first before
// any starts), by ffprobe's times.
inline int frameOnScreenAt(const std::vector<double>& times, double time)
{
    int index = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        if (times[i] <= time + 1e-9)
            index = static_cast<int>(i);
    }
    return index;
}

// A movie stored as 320 × 180 pictures of blue with a red corner of 80 × 45 at the top left,
// which players show turned `anticlockwise` degrees (0, 90, 180 or 270): the "rotate" tag of
// this ffmpeg's stream copy sets the display matrix so. Two seconds at 30 frames a second, a key
// frame every second, in `pixelFormat`.
struct TurnedMovie {
    int anticlockwise = 0;
    int shownWidth = 320, shownHeight = 180;
    bool redRight = false, redBottom = false; // where the red corner shows

    // Points of a shown picture of `width` × `height` a tenth of the way in from each corner,
    // the red corner's first.
    std::array<std::pair<int, int>, 4> probes(int width, int height) const
    {
        const int left = width / 10, right = width - 1 - width / 10;
        const int top = height / 10, bottom = height - 1 - height / 10;
        const int rx = redRight ? right : left, ry = redBottom ? bottom : top;
        const int ox = redRight ? left : right, oy = redBottom ? top : bottom;
        return { { { rx, ry }, { ox, ry }, { rx, oy }, { ox, oy } } };
    }
};

inline constexpr TurnedMovie kTurnedMovies[] = {
    { 0, 320, 180, false, false },
    { 90, 180, 320, false, true },
    { 180, 320, 180, true, true },
    { 270, 180, 320, true, false },
};

inline bool makeTurnedMovie(const std::filesystem::path& file, const TurnedMovie& movie,
    const std::string& pixelFormat = "yuv420p")
{
    const auto plain = file.parent_path() / ("plain-" + file.filename().string());
    if (runProgram({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "color=c=blue:s=320x180:r=30:d=2,drawbox=x=0:y=0:w=80:h=45:color=red:t=fill",
                       "-c:v", "libx264", "-preset", "ultrafast", "-g", "30", "-pix_fmt",
                       pixelFormat, plain.string() })
            .exitCode
        != 0)
        return false;
    const bool made
        = runProgram({ "ffmpeg", "-v", "error", "-y", "-i", plain.string(), "-c", "copy",
                         "-metadata:s:v:0", "rotate=" + std::to_string(movie.anticlockwise),
                         file.string() })
              .exitCode
        == 0;
    std::filesystem::remove(plain);
    return made;
}

// Fine lines: one-pixel black lines on white, each through the picture's middle, a steep one
// (x = W/2 + (y - H/2) × 0.35) and a shallow one (y = H/2 + (x - W/2) × 0.1), each pixel of
// them touching the next; coded losslessly, a key frame every second.
struct FineLines {
    int width = 960, height = 540;
    double steepX(double y) const { return width / 2.0 + (y - height / 2.0) * 0.35; }
    double shallowY(double x) const { return height / 2.0 + (x - width / 2.0) * 0.1; }
};

inline bool makeFineLinesMovie(
    const std::filesystem::path& file, const FineLines& lines = {}, double seconds = 2)
{
    const std::string w = std::to_string(lines.width), h = std::to_string(lines.height);
    const std::string graph = "color=c=white:s=" + w + "x" + h
        + ":r=30:d=" + std::to_string(seconds) + ",format=gray,geq=lum='if(eq(X\\,floor(" + w
        + "/2+(Y-" + h + "/2)*0.35))+eq(Y\\,floor(" + h + "/2+(X-" + w + "/2)*0.1))\\,0\\,255)'";
    return runProgram({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-c:v",
                          "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p",
                          "-g", "30", file.string() })
               .exitCode
        == 0;
}

} // namespace qv::test

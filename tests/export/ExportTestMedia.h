#pragma once
// What the export tests share: ffprobe's view of a written movie and the colour of a decoded
// frame's pixel or the whole picture as players show it, through the ffmpeg programs; fixtures
// made with ffmpeg's lavfi sources.

#include "MovieProbe.h"
#include "TestSupport.h"
#include "model/BackgroundSettings.h"

#include <QColor>
#include <QImage>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

// Field by field and out of line: GCC 12 under the sanitizers takes the constructor's defaulted
// optionals for uninitialised.
[[gnu::noinline]] inline BackgroundSettings background(StudioBackgroundType type,
    std::optional<CodableColor> color = std::nullopt,
    std::optional<GradientSettings> gradient = std::nullopt)
{
    BackgroundSettings settings;
    settings.type = type;
    if (color)
        settings.color = *color;
    if (gradient)
        settings.gradient = *gradient;
    return settings;
}

// The pixel (x, y) of the frame shown at `time` seconds, decoded by ffmpeg.
inline QColor pixelAt(const std::filesystem::path& file, double time, int x, int y)
{
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.4f", time);
    const auto result
        = runProgram({ "ffmpeg", "-v", "error", "-ss", seek, "-i", file.string(), "-frames:v", "1",
            "-vf", "crop=1:1:" + std::to_string(x) + ":" + std::to_string(y) + ",format=rgb24",
            "-f", "rawvideo", "-" });
    if (result.exitCode != 0 || result.output.size() < 3)
        return QColor();
    const auto* bytes = reinterpret_cast<const unsigned char*>(result.output.data());
    return QColor(bytes[0], bytes[1], bytes[2]);
}

// The picture shown at `time` seconds, decoded by ffmpeg and turned as the track's display
// matrix asks; a null image when there is none.
inline QImage shownPicture(const std::filesystem::path& file, double time)
{
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.4f", time);
    const auto result = runProgram({ "ffmpeg", "-v", "error", "-ss", seek, "-i", file.string(),
        "-frames:v", "1", "-f", "image2pipe", "-vcodec", "png", "-" });
    return QImage::fromData(
        reinterpret_cast<const uchar*>(result.output.data()), int(result.output.size()), "PNG");
}

inline bool near(const QColor& actual, const QColor& expected, int tolerance)
{
    return actual.isValid() && std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// Runs ffmpeg to make a fixture; true when it worked.
inline bool makeFixture(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv { "ffmpeg", "-v", "error", "-y" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv).exitCode == 0;
}

// A movie of `seconds`, each second its own colour from the bits of its number (0 black,
// 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white), with a tone or without.
inline std::filesystem::path colourPerSecondMovie(const std::filesystem::path& file, int seconds,
    bool withSound, int fps = 30, const std::string& size = "320x180")
{
    const std::string video = "nullsrc=s=" + size + ":r=" + std::to_string(fps)
        + ":d=" + std::to_string(seconds)
        + ",format=gbrp,geq=r='255*mod(floor(T),2)':g='255*mod(floor(T/2),2)':"
          "b='255*mod(floor(T/4),2)'";
    std::vector<std::string> args { "-f", "lavfi", "-i", video };
    if (withSound)
        args.insert(args.end(), { "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000" });
    args.insert(args.end(),
        { "-t", std::to_string(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
            "yuv420p", "-g", std::to_string(fps) });
    if (withSound)
        args.insert(args.end(), { "-c:a", "aac" });
    args.push_back(file.string());
    makeFixture(args);
    return file;
}

} // namespace qv::test

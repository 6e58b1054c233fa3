#pragma once
// What the export tests share: ffprobe's view of a written movie and the colour of a decoded
// frame's pixel, both through the ffmpeg programs; fixtures made with ffmpeg's lavfi sources.

#include "MovieProbe.h"
#include "TestSupport.h"
#include "model/BackgroundSettings.h"

#include <QColor>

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

} // namespace qv::test

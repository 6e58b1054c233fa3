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

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// A movie of `seconds` seconds with a tone whose sound stops reading at `brokenFrom` seconds
// while every picture still reads, as when the sound's part of a file is damaged: a fragmented
// MPEG-4 file whose sound fragments from that time on place their samples before the file's
// start, so a reader of the sound gets an error there and a reader of the pictures never looks.
inline std::filesystem::path movieWithSoundBrokenFrom(
    const std::filesystem::path& file, int seconds, double brokenFrom)
{
    // The pictures are track 1 and the sound, at 48 kHz, track 2.
    const bool made = makeFixture({ "-f", "lavfi", "-i", "testsrc2=size=320x180:rate=60", "-f",
        "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", std::to_string(seconds),
        "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
        "yuv420p", "-g", "30", "-c:a", "aac", "-movflags",
        "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "250000", file.string() });
    if (!made)
        return {};
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto number = [&](std::size_t at, int size) {
        std::uint64_t value = 0;
        for (int i = 0; i < size && at + i < bytes.size(); ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    // Calls `each(at, type, headerSize, boxSize)` for the boxes in [begin, end).
    const auto boxes = [&](std::size_t begin, std::size_t end, const auto& each) {
        for (std::size_t at = begin; at + 8 <= end;) {
            std::uint64_t size = number(at, 4);
            std::size_t header = 8;
            if (size == 1) {
                size = number(at + 8, 8);
                header = 16;
            }
            if (size < header || at + size > end)
                return;
            each(at, bytes.substr(at + 4, 4), header, std::size_t(size));
            at += size;
        }
    };
    int broken = 0;
    boxes(0, bytes.size(),
        [&](std::size_t moof, const std::string& type, std::size_t header, std::size_t size) {
            if (type != "moof")
                return;
            boxes(moof + header, moof + size,
                [&](std::size_t traf, const std::string& type, std::size_t header,
                    std::size_t size) {
                    if (type != "traf")
                        return;
                    std::uint64_t track = 0, start = 0;
                    std::size_t trun = 0;
                    boxes(traf + header, traf + size,
                        [&](std::size_t box, const std::string& type, std::size_t, std::size_t) {
                            if (type == "tfhd")
                                track = number(box + 12, 4);
                            else if (type == "tfdt")
                                start = bytes[box + 8] == 1 ? number(box + 12, 8)
                                                            : number(box + 12, 4);
                            else if (type == "trun"
                                && (number(box + 8, 4) & 1)) // has a data offset
                                trun = box;
                        });
                    if (track == 2 && trun && double(start) / 48000 >= brokenFrom) {
                        bytes.replace(trun + 16, 4, std::string("\x80\0\0\0", 4));
                        ++broken;
                    }
                });
        });
    if (broken == 0)
        return {};
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
}

} // namespace qv::test

#pragma once
// Audio files for tests, made and read by the ffmpeg program: a sine of a known frequency,
// length and amplitude as an AAC track, a decoded file's samples, and what a stretch of them
// holds.

#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

struct SineTrack {
    double hz = 440;
    double seconds = 10;
    double amplitude = 0.25; // of full scale
};

// A sine as an AAC track in MPEG-4, the same in both channels (ffmpeg's sine source has an
// amplitude of 1/8; its own upmix would lower each channel by 3 dB).
inline bool makeSineTrack(const std::filesystem::path& file, const SineTrack& track)
{
    return runProgram(
               { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=" + std::to_string(track.hz)
                       + ":sample_rate=48000:duration=" + std::to_string(track.seconds),
                   "-af",
                   "volume=" + std::to_string(track.amplitude * 8) + ",pan=stereo|c0=c0|c1=c0",
                   "-c:a", "aac", "-b:a", "128k", file.string() })
               .exitCode
        == 0;
}

// The left channel of a file as 48 kHz float samples, decoded by ffmpeg.
inline std::vector<float> decodeLeft(const std::filesystem::path& file)
{
    const auto result = runProgram({ "ffmpeg", "-v", "error", "-i", file.string(), "-af",
        "pan=mono|c0=c0", "-ar", "48000", "-f", "f32le", "-" });
    std::vector<float> samples(result.output.size() / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), result.output.data(), samples.size() * sizeof(float));
    return samples;
}

// The amplitude of a frequency within samples [first, first + count) of a 48 kHz signal, seen
// through a Hann window so that a neighbouring tone does not leak into it.
inline double toneAmplitude(const std::vector<float>& s, double hz, size_t first, size_t count)
{
    if (first >= s.size())
        return 0;
    count = std::min(count, s.size() - first);
    double re = 0, im = 0, weights = 0;
    for (size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(count));
        const double phase = 2 * M_PI * hz * double(i) / 48000.0;
        re += w * s[first + i] * std::cos(phase);
        im += w * s[first + i] * std::sin(phase);
        weights += w;
    }
    return weights > 0 ? 2 * std::sqrt(re * re + im * im) / weights : 0;
}

inline double peak(const std::vector<float>& s, size_t first, size_t count)
{
    double most = 0;
    for (size_t i = first; i < std::min(s.size(), first + count); ++i)
        most = std::max(most, double(std::fabs(s[i])));
    return most;
}

} // namespace qv::test

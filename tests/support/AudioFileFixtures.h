#pragma once
// Audio files for tests, made and read by the ffmpeg program: a sine of a known frequency,
// length and amplitude as an AAC track, a decoded file's samples, and what a stretch of them
// holds.

#include "AudioTestSignals.h"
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

inline double peak(const std::vector<float>& s, size_t first, size_t count)
{
    double most = 0;
    for (size_t i = first; i < std::min(s.size(), first + count); ++i)
        most = std::max(most, double(std::fabs(s[i])));
    return most;
}

} // namespace qv::test

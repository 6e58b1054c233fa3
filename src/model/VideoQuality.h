#pragma once
// Video quality factor of a recording; its raw value is the quality the media writer puts into
// its video settings and what the settings store.

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class VideoQuality { low, medium, high };

inline constexpr std::array<VideoQuality, 3> kAllVideoQualities { VideoQuality::low,
    VideoQuality::medium, VideoQuality::high };

constexpr double rawValue(VideoQuality quality)
{
    switch (quality) {
    case VideoQuality::low:
        return 0.3;
    case VideoQuality::medium:
        return 0.7;
    case VideoQuality::high:
        return 1.0;
    }
    return 1.0;
}

// Exact match only: 0.5 names no quality.
constexpr std::optional<VideoQuality> videoQualityFromRawValue(double raw)
{
    for (VideoQuality quality : kAllVideoQualities)
        if (rawValue(quality) == raw)
            return quality;
    return std::nullopt;
}

constexpr std::string_view displayName(VideoQuality quality)
{
    switch (quality) {
    case VideoQuality::low:
        return "Low";
    case VideoQuality::medium:
        return "Medium";
    case VideoQuality::high:
        return "High";
    }
    return {};
}

} // namespace qv

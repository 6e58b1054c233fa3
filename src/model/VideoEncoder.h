#pragma once
// Video codec of a recording, stored in the settings by its raw text.

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class VideoEncoder { h264, h265 };

inline constexpr std::array<VideoEncoder, 2> kAllVideoEncoders { VideoEncoder::h264,
    VideoEncoder::h265 };

constexpr std::string_view rawValue(VideoEncoder encoder)
{
    return encoder == VideoEncoder::h264 ? "h264" : "h265";
}

constexpr std::optional<VideoEncoder> videoEncoderFromRawValue(std::string_view raw)
{
    for (VideoEncoder encoder : kAllVideoEncoders)
        if (rawValue(encoder) == raw)
            return encoder;
    return std::nullopt;
}

constexpr std::string_view displayName(VideoEncoder encoder)
{
    return encoder == VideoEncoder::h264 ? "H.264" : "H.265 (HEVC)";
}

} // namespace qv

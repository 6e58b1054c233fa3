#pragma once
// The codecs that record an alpha channel. The case order is the order of every list built
// from them. A plain value; any thread.

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class AlphaVideoCodec { hevcWithAlpha, proRes4444, proRes4444XQ };

inline constexpr std::array<AlphaVideoCodec, 3> allAlphaVideoCodecs {
    AlphaVideoCodec::hevcWithAlpha, AlphaVideoCodec::proRes4444, AlphaVideoCodec::proRes4444XQ
};

constexpr std::string_view rawValue(AlphaVideoCodec codec)
{
    switch (codec) {
    case AlphaVideoCodec::hevcWithAlpha:
        return "hevcWithAlpha";
    case AlphaVideoCodec::proRes4444:
        return "proRes4444";
    case AlphaVideoCodec::proRes4444XQ:
        return "proRes4444XQ";
    }
    return {};
}

// Case-sensitive: "ProRes4444" names no codec.
constexpr std::optional<AlphaVideoCodec> alphaVideoCodecFromRawValue(std::string_view raw)
{
    for (AlphaVideoCodec codec : allAlphaVideoCodecs)
        if (rawValue(codec) == raw)
            return codec;
    return std::nullopt;
}

constexpr std::string_view displayName(AlphaVideoCodec codec)
{
    switch (codec) {
    case AlphaVideoCodec::hevcWithAlpha:
        return "HEVC with Alpha";
    case AlphaVideoCodec::proRes4444:
        return "ProRes 4444";
    case AlphaVideoCodec::proRes4444XQ:
        return "ProRes 4444 XQ";
    }
    return {};
}

constexpr std::string_view fileExtension(AlphaVideoCodec)
{
    return "mov";
}

} // namespace qv

#pragma once
// The picture shape of an edited export: the source's own, or one of six fixed ratios. The
// canvas always holds the source: one side stays, the other grows to the ratio, unrounded.
// Pure: any thread.

#include "platform/core/Geometry.h"

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class OutputAspectRatio {
    original,
    ratio16x9,
    ratio1x1,
    ratio4x3,
    ratio9x16,
    ratio3x4,
    ratio4x5
};

namespace outputAspectRatio {

// The picker's order.
inline constexpr std::array<OutputAspectRatio, 7> allCases = { OutputAspectRatio::original,
    OutputAspectRatio::ratio16x9, OutputAspectRatio::ratio1x1, OutputAspectRatio::ratio4x3,
    OutputAspectRatio::ratio9x16, OutputAspectRatio::ratio3x4, OutputAspectRatio::ratio4x5 };

// "Original", "16:9", "1:1", "4:3", "9:16", "3:4", "4:5"; also the display name.
std::string_view rawValue(OutputAspectRatio ratio);
inline std::string_view displayName(OutputAspectRatio ratio)
{
    return rawValue(ratio);
}
// The case whose raw value is exactly `text`.
std::optional<OutputAspectRatio> fromRawValue(std::string_view text);
// Width over height; nothing for `original`.
std::optional<double> ratio(OutputAspectRatio ratio);
// The canvas for a source of `size`.
platform::Size outputSize(OutputAspectRatio ratio, platform::Size size);

} // namespace outputAspectRatio

} // namespace qv

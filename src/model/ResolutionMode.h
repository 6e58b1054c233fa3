#pragma once
// Capture scale of a recording; stored in the settings as its integer raw value.

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class ResolutionMode { low = 0, normal = 1, high = 2 };

inline constexpr std::array<ResolutionMode, 3> kAllResolutionModes { ResolutionMode::low,
    ResolutionMode::normal, ResolutionMode::high };

constexpr int rawValue(ResolutionMode mode)
{
    return static_cast<int>(mode);
}

constexpr std::optional<ResolutionMode> resolutionModeFromRawValue(int raw)
{
    for (ResolutionMode mode : kAllResolutionModes)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

// high scales by 2 although its name says native.
constexpr double multiplier(ResolutionMode mode)
{
    switch (mode) {
    case ResolutionMode::low:
        return 0.5;
    case ResolutionMode::normal:
        return 1.0;
    case ResolutionMode::high:
        return 2.0;
    }
    return 1.0;
}

constexpr std::string_view displayName(ResolutionMode mode)
{
    switch (mode) {
    case ResolutionMode::low:
        return "Low (0.5x)";
    case ResolutionMode::normal:
        return "Normal (1x)";
    case ResolutionMode::high:
        return "High (Native)";
    }
    return {};
}

} // namespace qv

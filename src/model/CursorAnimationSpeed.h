#pragma once
// Speed of the rendered cursor's position smoothing. The raw texts are also the speed picker's
// labels.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class CursorAnimationSpeed { slow, mellow, quick, rapid };

inline constexpr std::array<CursorAnimationSpeed, 4> kAllCursorAnimationSpeeds {
    CursorAnimationSpeed::slow, CursorAnimationSpeed::mellow, CursorAnimationSpeed::quick,
    CursorAnimationSpeed::rapid
};

std::string_view rawValue(CursorAnimationSpeed speed);
// Smoothing half-life in seconds.
double halfLife(CursorAnimationSpeed speed);
double easingStrength(CursorAnimationSpeed speed);
// Exact match only: "slow" in small letters is no raw value.
std::optional<CursorAnimationSpeed> cursorAnimationSpeedFromRawValue(std::string_view text);

void to_json(nlohmann::json& json, CursorAnimationSpeed speed);
void from_json(const nlohmann::json& json, CursorAnimationSpeed& speed);

} // namespace qv

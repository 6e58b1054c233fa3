#pragma once
// The name of an easing curve carried by zoom events, keyframes, segments and camera keyframes.
// How a named curve is drawn belongs to the zoom camera and the export.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class EasingFunction { linear, easeInOut, easeIn, easeOut };

inline constexpr std::array<EasingFunction, 4> kAllEasingFunctions { EasingFunction::linear,
    EasingFunction::easeInOut, EasingFunction::easeIn, EasingFunction::easeOut };

std::string_view rawValue(EasingFunction easing);
std::optional<EasingFunction> easingFunctionFromRawValue(std::string_view text);

void to_json(nlohmann::json& json, EasingFunction easing);
void from_json(const nlohmann::json& json, EasingFunction& easing);

} // namespace qv

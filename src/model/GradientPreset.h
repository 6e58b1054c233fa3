#pragma once
// The fixed set of named gradients offered in the background panel's swatch row.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace qv {

struct GradientSettings;

enum class GradientPreset { sunset, ocean, forest, purple, midnight, aurora, custom };

// In the order of the swatch row.
inline constexpr std::array<GradientPreset, 7> kAllGradientPresets { GradientPreset::sunset,
    GradientPreset::ocean, GradientPreset::forest, GradientPreset::purple, GradientPreset::midnight,
    GradientPreset::aurora, GradientPreset::custom };

std::string_view rawValue(GradientPreset preset);
std::string_view displayName(GradientPreset preset);
// Exact match only: "Sunset" is no raw value.
std::optional<GradientPreset> gradientPresetFromRawValue(std::string_view text);
// A new gradient with the preset's colours (alpha 1), its angle, and the preset itself.
GradientSettings gradientSettings(GradientPreset preset);

void to_json(nlohmann::json& json, GradientPreset preset);
void from_json(const nlohmann::json& json, GradientPreset& preset);

} // namespace qv

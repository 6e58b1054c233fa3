/*
 * Supplies the preset gradients with their stored texts and labels, and converts presets and whole
 * gradients to and from JSON. A gradient's colours and angle are stored next to its preset, so
 * reading takes them from the document and does not rebuild them from the preset. Both preset
 * readers search with rawValue, which makes its texts part of the saved format.
 */
#include "model/GradientSettings.h"

#include "model/ModelJson.h"

namespace qv {

std::string_view rawValue(GradientPreset preset)
{
    switch (preset) {
    case GradientPreset::sunset:
        return "sunset";
    case GradientPreset::ocean:
        return "ocean";
    case GradientPreset::forest:
        return "forest";
    case GradientPreset::purple:
        return "purple";
    case GradientPreset::midnight:
        return "midnight";
    case GradientPreset::aurora:
        return "aurora";
    case GradientPreset::custom:
        return "custom";
    }
    return "custom";
}

std::string_view displayName(GradientPreset preset)
{
    switch (preset) {
    case GradientPreset::sunset:
        return "Sunset";
    case GradientPreset::ocean:
        return "Ocean";
    case GradientPreset::forest:
        return "Forest";
    case GradientPreset::purple:
        return "Purple";
    case GradientPreset::midnight:
        return "Midnight";
    case GradientPreset::aurora:
        return "Aurora";
    case GradientPreset::custom:
        return "Custom";
    }
    return "Custom";
}

std::optional<GradientPreset> gradientPresetFromRawValue(std::string_view text)
{
    return json::enumFromRawValue(text, kAllGradientPresets);
}

// Each call builds a fresh value, so a caller may edit the result without altering the preset. The
// braces fill the members in order: colours from start to end, angle, preset.
GradientSettings gradientSettings(GradientPreset preset)
{
    auto rgb = [](double r, double g, double b) { return CodableColor(r, g, b, 1.0); };
    switch (preset) {
    case GradientPreset::sunset:
        return { { rgb(0.95, 0.4, 0.2), rgb(0.85, 0.2, 0.4), rgb(0.4, 0.1, 0.5) }, 135, preset };
    case GradientPreset::ocean:
        return { { rgb(0.1, 0.6, 0.8), rgb(0.05, 0.3, 0.6), rgb(0.02, 0.15, 0.4) }, 180, preset };
    case GradientPreset::forest:
        return { { rgb(0.2, 0.6, 0.3), rgb(0.1, 0.4, 0.25), rgb(0.05, 0.2, 0.15) }, 160, preset };
    case GradientPreset::purple:
        return { { rgb(0.5, 0.2, 0.8), rgb(0.3, 0.1, 0.6), rgb(0.15, 0.05, 0.35) }, 135, preset };
    case GradientPreset::midnight:
        return { { rgb(0.1, 0.1, 0.2), rgb(0.05, 0.05, 0.15), rgb(0.02, 0.02, 0.08) }, 180,
            preset };
    case GradientPreset::aurora:
        return { { rgb(0.2, 0.8, 0.6), rgb(0.3, 0.5, 0.8), rgb(0.5, 0.2, 0.7) }, 45, preset };
    case GradientPreset::custom:
        return { { rgb(0.2, 0.2, 0.3), rgb(0.1, 0.1, 0.2) }, 135, preset };
    }
    // For a value outside the enumeration the list of stops is empty, whereas the named presets
    // have two or three.
    return { {}, 0, preset };
}

void to_json(nlohmann::json& json, GradientPreset preset)
{
    json = std::string(rawValue(preset));
}

void from_json(const nlohmann::json& json, GradientPreset& preset)
{
    preset = json::readEnum(json, kAllGradientPresets);
}

void to_json(nlohmann::json& json, const GradientSettings& gradient)
{
    json = nlohmann::json::object();
    json::put(json, "colors", gradient.colors);
    json::put(json, "angle", gradient.angle);
    // An absent preset leaves the key out, and the reader turns a missing key back into an absent
    // preset.
    json::putOptional(json, "preset", gradient.preset);
}

void from_json(const nlohmann::json& json, GradientSettings& gradient)
{
    json::expectObject(json);
    gradient.colors = json::required<std::vector<CodableColor>>(json, "colors");
    gradient.angle = json::required<double>(json, "angle");
    // Only a missing or null key is accepted; a text that names no preset fails the whole read.
    gradient.preset = json::optional<GradientPreset>(json, "preset");
}

} // namespace qv

#pragma once
// A linear gradient: colour stops from start to end, an angle in degrees (stored as given, not
// normalised) and the preset it was taken from, if any. A plain value: any thread.

#include "model/CodableColor.h"
#include "model/GradientPreset.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace qv {

struct GradientSettings {
    std::vector<CodableColor> colors;
    double angle = 0;
    std::optional<GradientPreset> preset;

    bool operator==(const GradientSettings&) const = default;
};

void to_json(nlohmann::json& json, const GradientSettings& gradient);
void from_json(const nlohmann::json& json, GradientSettings& gradient);

} // namespace qv

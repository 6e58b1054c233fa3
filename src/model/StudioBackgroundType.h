#pragma once
// Which kind of background an edited export draws behind the recorded picture.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class StudioBackgroundType { gradient, solidColor, image };

std::string_view rawValue(StudioBackgroundType type);
std::optional<StudioBackgroundType> studioBackgroundTypeFromRawValue(std::string_view text);

void to_json(nlohmann::json& json, StudioBackgroundType type);
void from_json(const nlohmann::json& json, StudioBackgroundType& type);

} // namespace qv

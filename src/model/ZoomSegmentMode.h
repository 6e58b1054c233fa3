#pragma once
// Who made a zoom segment: the user in the editor (`manual`) or the attention analyser (`auto`).

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class ZoomSegmentMode { manual, automatic };

inline constexpr std::array<ZoomSegmentMode, 2> kAllZoomSegmentModes { ZoomSegmentMode::manual,
    ZoomSegmentMode::automatic };

// "manual" and "auto".
std::string_view rawValue(ZoomSegmentMode mode);
std::optional<ZoomSegmentMode> zoomSegmentModeFromRawValue(std::string_view text);

void to_json(nlohmann::json& json, ZoomSegmentMode mode);
void from_json(const nlohmann::json& json, ZoomSegmentMode& mode);

} // namespace qv

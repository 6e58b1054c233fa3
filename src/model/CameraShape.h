#pragma once
// The outline of the camera picture-in-picture, with the names and icons of the shape picker.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace qv {

enum class CameraShape { squircle, circle, roundedRect, rectangle };

// In the picker's order.
inline constexpr std::array<CameraShape, 4> kAllCameraShapes { CameraShape::squircle,
    CameraShape::circle, CameraShape::roundedRect, CameraShape::rectangle };

std::string_view rawValue(CameraShape shape);
std::string_view displayName(CameraShape shape);
// The name of the icon the shape picker shows; the UI maps it to its icon theme.
std::string_view iconName(CameraShape shape);
std::optional<CameraShape> cameraShapeFromRawValue(std::string_view text);

void to_json(nlohmann::json& json, CameraShape shape);
void from_json(const nlohmann::json& json, CameraShape& shape);

} // namespace qv

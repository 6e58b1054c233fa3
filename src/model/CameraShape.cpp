/*
 * Turns a camera shape into its stored text, its label and its icon name, and back from text. The
 * JSON functions store the text of rawValue, so changing one of those texts changes the saved
 * form, while labels and icon names can change freely.
 */
#include "model/CameraShape.h"

#include "model/ModelJson.h"

namespace qv {

std::string_view rawValue(CameraShape shape)
{
    switch (shape) {
    case CameraShape::squircle:
        return "squircle";
    case CameraShape::circle:
        return "circle";
    case CameraShape::roundedRect:
        return "roundedRect";
    case CameraShape::rectangle:
        return "rectangle";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "squircle";
}

std::string_view displayName(CameraShape shape)
{
    switch (shape) {
    case CameraShape::squircle:
        return "Squircle";
    case CameraShape::circle:
        return "Circle";
    case CameraShape::roundedRect:
        return "Rounded";
    case CameraShape::rectangle:
        return "Rectangle";
    }
    return "Squircle";
}

std::string_view iconName(CameraShape shape)
{
    switch (shape) {
    case CameraShape::squircle:
        return "app";
    case CameraShape::circle:
        return "circle";
    // Icon names don't follow the raw values: roundedRect takes "rectangle", and rectangle takes
    // "square".
    case CameraShape::roundedRect:
        return "rectangle";
    case CameraShape::rectangle:
        return "square";
    }
    return "app";
}

std::optional<CameraShape> cameraShapeFromRawValue(std::string_view text)
{
    return json::enumFromRawValue(text, kAllCameraShapes);
}

void to_json(nlohmann::json& json, CameraShape shape)
{
    json = std::string(rawValue(shape));
}

void from_json(const nlohmann::json& json, CameraShape& shape)
{
    shape = json::readEnum(json, kAllCameraShapes);
}

} // namespace qv

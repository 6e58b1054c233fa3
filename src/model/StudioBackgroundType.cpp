/*
 * Maps the background types to their raw texts and back, for plain strings and for JSON.
 */
#include "model/StudioBackgroundType.h"

#include "model/ModelJson.h"

namespace qv {

namespace {
// Both readers search this list, while writing uses the switch in rawValue; a new type must be
// added to both, or it could be written but not read back.
constexpr std::array<StudioBackgroundType, 3> kCases { StudioBackgroundType::gradient,
    StudioBackgroundType::solidColor, StudioBackgroundType::image };
}

std::string_view rawValue(StudioBackgroundType type)
{
    switch (type) {
    case StudioBackgroundType::gradient:
        return "gradient";
    case StudioBackgroundType::solidColor:
        return "solidColor";
    case StudioBackgroundType::image:
        return "image";
    }
    return "gradient";
}

std::optional<StudioBackgroundType> studioBackgroundTypeFromRawValue(std::string_view text)
{
    return json::enumFromRawValue(text, kCases);
}

void to_json(nlohmann::json& json, StudioBackgroundType type)
{
    json = std::string(rawValue(type));
}

void from_json(const nlohmann::json& json, StudioBackgroundType& type)
{
    type = json::readEnum(json, kCases);
}

} // namespace qv

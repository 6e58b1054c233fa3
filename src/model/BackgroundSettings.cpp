/*
 * Maps the background settings to a JSON object and back, member by member. The type is not
 * checked against the optional members, so a gradient type without a gradient is read without an
 * error here.
 */
#include "model/BackgroundSettings.h"

#include "model/ModelJson.h"

namespace qv {

void to_json(nlohmann::json& json, const BackgroundSettings& background)
{
    json = nlohmann::json::object();
    json::put(json, "type", background.type);
    json::putOptional(json, "gradient", background.gradient);
    json::putOptional(json, "color", background.color);
    json::putOptional(json, "imageURL", background.imageURL);
    json::put(json, "opacity", background.opacity);
}

void from_json(const nlohmann::json& json, BackgroundSettings& background)
{
    // Runs first, so that the member lookups below work on an object.
    json::expectObject(json);
    background.type = json::required<StudioBackgroundType>(json, "type");
    background.gradient = json::optional<GradientSettings>(json, "gradient");
    background.color = json::optional<CodableColor>(json, "color");
    background.imageURL = json::optional<Url>(json, "imageURL");
    background.opacity = json::required<double>(json, "opacity");
}

} // namespace qv

/*
 * Writes and reads a camera keyframe as a JSON object under the same four keys, so a key renamed
 * in one function must be renamed in the other.
 */
#include "model/CameraKeyframe.h"

#include "model/ModelJson.h"

namespace qv {

void to_json(nlohmann::json& json, const CameraKeyframe& keyframe)
{
    json = nlohmann::json::object();
    json::put(json, "id", keyframe.id);
    json::put(json, "timestamp", keyframe.timestamp);
    json::put(json, "frame", keyframe.frame);
    json::put(json, "easing", keyframe.easing);
}

void from_json(const nlohmann::json& json, CameraKeyframe& keyframe)
{
    json::expectObject(json);
    // Fields are filled in order: if a later read throws, those before it keep their new values.
    keyframe.id = json::required<Uuid>(json, "id");
    keyframe.timestamp = json::required<double>(json, "timestamp");
    keyframe.frame = json::required<platform::Rect>(json, "frame");
    keyframe.easing = json::required<EasingFunction>(json, "easing");
}

} // namespace qv

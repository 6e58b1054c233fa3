/*
 * Builds an editable keyframe from a recorded zoom event and converts keyframes to and from JSON.
 * Writer and reader share the same seven keys, so a key renamed in one must be renamed in the
 * other.
 */
#include "model/ZoomKeyframe.h"

#include "model/ModelJson.h"
#include "model/ZoomEvent.h"

namespace qv {

ZoomKeyframe ZoomKeyframe::matching(const ZoomEvent& event)
{
    // The event measures y from the bottom, so 0.25 becomes 0.75 here. Its one duration serves as
    // both eases, and the omitted last argument makes the constructor create a new identifier.
    return ZoomKeyframe(event.timestamp, { event.position.x, 1.0 - event.position.y }, event.level,
        event.duration, event.duration, event.easing);
}

void to_json(nlohmann::json& json, const ZoomKeyframe& keyframe)
{
    json = nlohmann::json::object();
    json::put(json, "id", keyframe.id);
    json::put(json, "time", keyframe.time);
    json::put(json, "center", keyframe.center);
    json::put(json, "level", keyframe.level);
    json::put(json, "easeIn", keyframe.easeIn);
    json::put(json, "easeOut", keyframe.easeOut);
    json::put(json, "easing", keyframe.easing);
}

void from_json(const nlohmann::json& json, ZoomKeyframe& keyframe)
{
    json::expectObject(json);
    keyframe.id = json::required<Uuid>(json, "id");
    keyframe.time = json::required<double>(json, "time");
    keyframe.center = json::required<platform::Point>(json, "center");
    keyframe.level = json::required<double>(json, "level");
    keyframe.easeIn = json::required<double>(json, "easeIn");
    keyframe.easeOut = json::required<double>(json, "easeOut");
    keyframe.easing = json::required<EasingFunction>(json, "easing");
}

} // namespace qv

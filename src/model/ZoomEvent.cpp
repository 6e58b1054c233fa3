/*
 * Writes a click zoom as a JSON object and reads it back under the same six keys, passing the
 * values on without range checks.
 */
#include "model/ZoomEvent.h"

#include "model/ModelJson.h"

namespace qv {

void to_json(nlohmann::json& json, const ZoomEvent& event)
{
    json = nlohmann::json::object();
    json::put(json, "id", event.id);
    json::put(json, "timestamp", event.timestamp);
    json::put(json, "position", event.position);
    json::put(json, "level", event.level);
    json::put(json, "duration", event.duration);
    json::put(json, "easing", event.easing);
}

void from_json(const nlohmann::json& json, ZoomEvent& event)
{
    json::expectObject(json);
    // Replaces the random identifier a default-made event starts with, so an event keeps its
    // identity across a save and load.
    event.id = json::required<Uuid>(json, "id");
    event.timestamp = json::required<double>(json, "timestamp");
    event.position = json::required<platform::Point>(json, "position");
    event.level = json::required<double>(json, "level");
    event.duration = json::required<double>(json, "duration");
    event.easing = json::required<EasingFunction>(json, "easing");
}

} // namespace qv

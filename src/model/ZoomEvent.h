#pragma once
// A click zoom as it happened while recording. Its position is normalised to the recorded
// picture with the origin at the BOTTOM left (y grows upwards), unlike every other position of
// the metadata file; take 1 - y for the top-left convention. Nothing is validated or clamped. A
// plain value: any thread.

#include "model/EasingFunction.h"
#include "model/Uuid.h"
#include "platform/core/Geometry.h"

#include <nlohmann/json_fwd.hpp>

namespace qv {

struct ZoomEvent {
    Uuid id = Uuid::create();
    double timestamp = 0; // seconds from the start of the recording
    platform::Point position;
    double level = 1; // zoom factor
    double duration = 0; // seconds
    EasingFunction easing = EasingFunction::easeInOut;

    ZoomEvent() = default;
    ZoomEvent(double timestamp_, platform::Point position_, double level_, double duration_,
        EasingFunction easing_ = EasingFunction::easeInOut, Uuid id_ = Uuid::create())
        : id(id_)
        , timestamp(timestamp_)
        , position(position_)
        , level(level_)
        , duration(duration_)
        , easing(easing_)
    {
    }

    bool operator==(const ZoomEvent&) const = default;
};

// Keys "id", "timestamp", "position", "level", "duration", "easing"; all required.
void to_json(nlohmann::json& json, const ZoomEvent& event);
void from_json(const nlohmann::json& json, ZoomEvent& event);

} // namespace qv

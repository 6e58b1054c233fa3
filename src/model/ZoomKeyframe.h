#pragma once
// A point zoom the editor can change: a time, a centre (normalised, origin top left), a zoom
// level and the lengths of its eases. Nothing is validated or clamped. A plain value: any
// thread.

#include "model/EasingFunction.h"
#include "model/Uuid.h"
#include "platform/core/Geometry.h"

#include <nlohmann/json_fwd.hpp>

namespace qv {

struct ZoomEvent;

struct ZoomKeyframe {
    Uuid id = Uuid::create();
    double time = 0; // seconds from the start of the recording
    platform::Point center;
    double level = 1;
    double easeIn = 0.8; // seconds
    double easeOut = 0.8; // seconds
    EasingFunction easing = EasingFunction::easeInOut;

    ZoomKeyframe() = default;
    ZoomKeyframe(double time_, platform::Point center_, double level_, double easeIn_ = 0.8,
        double easeOut_ = 0.8, EasingFunction easing_ = EasingFunction::easeInOut,
        Uuid id_ = Uuid::create())
        : id(id_)
        , time(time_)
        , center(center_)
        , level(level_)
        , easeIn(easeIn_)
        , easeOut(easeOut_)
        , easing(easing_)
    {
    }

    // The keyframe the recorder writes beside a zoom event: same time, level and easing, the
    // centre flipped to the top-left origin, both eases the event's duration, a new identifier.
    static ZoomKeyframe matching(const ZoomEvent& event);

    bool operator==(const ZoomKeyframe&) const = default;
};

// Keys "id", "time", "center", "level", "easeIn", "easeOut", "easing"; all required.
void to_json(nlohmann::json& json, const ZoomKeyframe& keyframe);
void from_json(const nlohmann::json& json, ZoomKeyframe& keyframe);

} // namespace qv

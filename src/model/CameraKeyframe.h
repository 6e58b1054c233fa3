#pragma once
// A position of the camera picture at a time: a frame (as fractions of the picture in the
// samples the system builds) and the easing named for it. Nothing is validated or clamped. A
// plain value: any thread.

#include "model/EasingFunction.h"
#include "model/Uuid.h"
#include "platform/core/Geometry.h"

#include <nlohmann/json_fwd.hpp>

namespace qv {

struct CameraKeyframe {
    Uuid id = Uuid::create();
    double timestamp = 0; // seconds from the start of the recording
    platform::Rect frame;
    EasingFunction easing = EasingFunction::easeInOut;

    CameraKeyframe() = default;
    CameraKeyframe(double timestamp_, platform::Rect frame_,
        EasingFunction easing_ = EasingFunction::easeInOut, Uuid id_ = Uuid::create())
        : id(id_)
        , timestamp(timestamp_)
        , frame(frame_)
        , easing(easing_)
    {
    }

    bool operator==(const CameraKeyframe&) const = default;
};

// Keys "id", "timestamp", "frame" ([[x, y], [width, height]]), "easing"; all required.
void to_json(nlohmann::json& json, const CameraKeyframe& keyframe);
void from_json(const nlohmann::json& json, CameraKeyframe& keyframe);

} // namespace qv

#pragma once
// One cursor sample of a recording: seconds from the start and the pointer position normalised
// to the recorded picture (0 to 1, origin top left). Stored as read: nothing is clamped. A plain
// value: any thread.

#include "model/Uuid.h"
#include "platform/core/Geometry.h"

#include <nlohmann/json_fwd.hpp>

namespace qv {

struct CursorPosition {
    Uuid id = Uuid::create();
    double timestamp = 0;
    platform::Point position;

    CursorPosition() = default;
    CursorPosition(double timestamp_, platform::Point position_, Uuid id_ = Uuid::create())
        : id(id_)
        , timestamp(timestamp_)
        , position(position_)
    {
    }

    bool operator==(const CursorPosition&) const = default;
};

// Keys "id", "timestamp", "position"; all required.
void to_json(nlohmann::json& json, const CursorPosition& sample);
void from_json(const nlohmann::json& json, CursorPosition& sample);

} // namespace qv

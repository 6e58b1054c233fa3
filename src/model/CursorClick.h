#pragma once
// One click of a recording: seconds from the start, position normalised to the recorded picture
// (0 to 1, origin top left) and its kind. Stored as read: nothing is clamped. A plain value: any
// thread.

#include "model/ClickType.h"
#include "model/Uuid.h"
#include "platform/core/Geometry.h"

#include <nlohmann/json_fwd.hpp>

namespace qv {

struct CursorClick {
    Uuid id = Uuid::create();
    double timestamp = 0;
    platform::Point position;
    ClickType clickType = ClickType::leftClick;

    CursorClick() = default;
    CursorClick(double timestamp_, platform::Point position_, ClickType clickType_,
        Uuid id_ = Uuid::create())
        : id(id_)
        , timestamp(timestamp_)
        , position(position_)
        , clickType(clickType_)
    {
    }

    bool operator==(const CursorClick&) const = default;
};

// Keys "id", "timestamp", "position", "clickType"; all required.
void to_json(nlohmann::json& json, const CursorClick& click);
void from_json(const nlohmann::json& json, CursorClick& click);

} // namespace qv

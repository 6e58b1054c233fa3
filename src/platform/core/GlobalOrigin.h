#pragma once
// Global points: the coordinates in which a recording's pointer positions, clicks and captured
// rectangle are given, with the origin at the bottom left of one display and y growing upwards.
// That display is the primary one, else the first listed (as the toolkit chooses its primary
// screen). The pointer reader and the capture both convert the server's top-left positions
// through one value of this, so a position and the rectangle it is normalised against are
// measured from the same display however many monitors there are.
// Plain value; any thread.

#include "platform/core/Geometry.h"
#include "platform/core/ShareableContent.h"

#include <optional>
#include <vector>

namespace qv::platform {

class GlobalOrigin {
public:
    // `frame`: the origin display's frame in the server's top-left coordinates.
    explicit GlobalOrigin(const Rect& frame)
        : m_frame(frame)
    {
    }

    // The display global points are measured from: the primary one, else the first; none for
    // an empty list.
    static std::optional<ShareableDisplay> display(const std::vector<ShareableDisplay>& displays);
    static std::optional<GlobalOrigin> of(const std::vector<ShareableDisplay>& displays);

    const Rect& frame() const { return m_frame; }
    // A position or a rectangle of the server's top-left coordinates in global points.
    Point fromScreen(Point topLeft) const
    {
        return { topLeft.x - m_frame.x, m_frame.y + m_frame.height - topLeft.y };
    }
    Rect fromScreen(const Rect& topLeft) const
    {
        return { topLeft.x - m_frame.x, m_frame.y + m_frame.height - (topLeft.y + topLeft.height),
            topLeft.width, topLeft.height };
    }

    bool operator==(const GlobalOrigin&) const = default;

private:
    Rect m_frame;
};

} // namespace qv::platform

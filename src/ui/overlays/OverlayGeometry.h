#pragma once
// The overlays' positions are global points with the origin at the bottom left of the primary
// display and y upwards; the X server (and Qt's virtual desktop) counts from the top left of
// the whole screen. These convert between the two, given the primary display's frame in the
// server's coordinates, so a display left of or below the primary one gets the right place.
// Pure functions; any thread.

#include "platform/core/Geometry.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace qv::ui::OverlayGeometry {

inline QPointF toScreen(platform::Point p, const QRect& primary)
{
    return { primary.x() + p.x, primary.y() + primary.height() - p.y };
}

inline platform::Point fromScreen(QPointF p, const QRect& primary)
{
    return { p.x() - primary.x(), primary.y() + primary.height() - p.y() };
}

// A rectangle given by its bottom-left origin, as the server sees it (top-left origin).
inline QRectF toScreen(const platform::Rect& r, const QRect& primary)
{
    return { primary.x() + r.x, primary.y() + primary.height() - (r.y + r.height), r.width,
        r.height };
}

// The square of side `side` centred on `p`, with its bottom-left origin.
inline platform::Rect centredSquare(platform::Point p, double side)
{
    return { p.x - side / 2, p.y - side / 2, side, side };
}

} // namespace qv::ui::OverlayGeometry

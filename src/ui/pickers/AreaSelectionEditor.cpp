/*
 * Holds the selection and the state of one mouse gesture. press() records where the gesture began
 * and what lies under it, drag() picks resizing, moving or drawing from that record, and release()
 * clears it. Each of the three computes a new rectangle without touching the selection and passes
 * it through limited(), as setSelection() and the constructor do, so that function is where the
 * bounds rule is kept.
 */
#include "ui/pickers/AreaSelectionEditor.h"

#include <algorithm>
#include <cmath>

namespace qv::ui {

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// std::clamp() lets a NaN through, because every comparison with it is false, so values are
// checked before clamping. An infinite width therefore becomes the minimum side, not the display's
// width.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

// The size is limited first so that centring uses the final one. For bounds of 1000 by 800 and an
// initial 1200 by 300, the size becomes 1000 by 300 and the origin (0, 250).
AreaSelectionEditor::AreaSelectionEditor(Size bounds, Size initialSize)
    : m_bounds(bounds)
{
    const Rect sized = limited(Rect(0, 0, initialSize.width, initialSize.height));
    const double width = sized.width, height = sized.height;
    m_selection
        = limited(Rect((bounds.width - width) / 2, (bounds.height - height) / 2, width, height));
}

Rect AreaSelectionEditor::limited(Rect rect) const
{
    const double bw = m_bounds.width, bh = m_bounds.height;
    double x = finiteOr(rect.x, 0), y = finiteOr(rect.y, 0);
    double w = finiteOr(rect.width, kMinimumSide), h = finiteOr(rect.height, kMinimumSide);
    // std::clamp() needs its lower bound not above its upper one, hence the smaller of 20 and the
    // display's side. The size must come before the origin, whose range depends on it: at width
    // 1000, an x of 950 with a width of 100 becomes 900.
    w = std::clamp(w, std::min(kMinimumSide, bw), bw);
    h = std::clamp(h, std::min(kMinimumSide, bh), bh);
    x = std::clamp(x, 0.0, bw - w);
    y = std::clamp(y, 0.0, bh - h);
    return Rect(x, y, w, h);
}

std::optional<Point> AreaSelectionEditor::controlPoint(ResizeHandle handle, const Rect& r)
{
    // Each square's centre lies one point outside the edge or corner it belongs to. For a top
    // right corner at (300, 200) the square starts at (296, 196) and its centre is (301, 201).
    const double s = kControlPointSize / 2;
    switch (handle) {
    case ResizeHandle::topLeft:
        return Point { r.minX() - s - 1, r.maxY() - s + 1 };
    case ResizeHandle::top:
        return Point { r.midX() - s, r.maxY() - s + 1 };
    case ResizeHandle::topRight:
        return Point { r.maxX() - s + 1, r.maxY() - s + 1 };
    case ResizeHandle::right:
        return Point { r.maxX() - s + 1, r.midY() - s };
    case ResizeHandle::bottomRight:
        return Point { r.maxX() - s + 1, r.minY() - s - 1 };
    case ResizeHandle::bottom:
        return Point { r.midX() - s, r.minY() - s - 1 };
    case ResizeHandle::bottomLeft:
        return Point { r.minX() - s - 1, r.minY() - s - 1 };
    case ResizeHandle::left:
        return Point { r.minX() - s - 1, r.midY() - s };
    case ResizeHandle::none:
        break;
    }
    return std::nullopt;
}

ResizeHandle AreaSelectionEditor::handleAt(Point p) const
{
    // The first match wins, yet at a side of 20 the squares still don't overlap: the top left one
    // ends 4 points right of the left edge and the top one starts at 5.
    for (ResizeHandle handle : kAllResizeHandles) {
        auto corner = controlPoint(handle, m_selection);
        if (!corner)
            continue;
        if (p.x >= corner->x && p.x < corner->x + kControlPointSize && p.y >= corner->y
            && p.y < corner->y + kControlPointSize)
            return handle;
    }
    return ResizeHandle::none;
}

void AreaSelectionEditor::press(Point at)
{
    m_initialLocation = at;
    m_lastMouseLocation = at;
    // A control square reaches into the selection, so a press can set both the handle and the
    // dragging flag; drag() tests the handle first, and resizing wins.
    m_activeHandle = handleAt(at);
    m_isDragging = m_selection.contains(at);
}

bool AreaSelectionEditor::drag(Point to)
{
    if (!m_initialLocation)
        return false;
    Rect next = m_selection;
    if (m_activeHandle != ResizeHandle::none) {
        next = resized(to);
    } else if (m_isDragging) {
        next = moved(to, *m_initialLocation);
        // Moving goes step by step, so its start follows the pointer. Drawing leaves the start
        // alone, since it is the fixed corner of the new rectangle.
        m_initialLocation = to;
    } else {
        next = drawn(*m_initialLocation, to);
    }
    // Updated only after resized() has read the previous location to get its step.
    m_lastMouseLocation = to;
    const bool changed = next != m_selection;
    m_selection = next;
    return changed;
}

void AreaSelectionEditor::release()
{
    m_initialLocation.reset();
    m_lastMouseLocation.reset();
    m_activeHandle = ResizeHandle::none;
    m_isDragging = false;
}

// No handle moves two opposite edges, so each limit below is taken from an edge that stays put.
// With edges at 100 and 300, dragging the left one by 190 stops it at 280.
Rect AreaSelectionEditor::resized(Point to) const
{
    if (!m_lastMouseLocation)
        return m_selection;
    const double dx = to.x - m_lastMouseLocation->x, dy = to.y - m_lastMouseLocation->y;
    const Rect& r = m_selection;
    double left = r.x, right = r.maxX(), bottom = r.y, top = r.maxY();
    const auto h = m_activeHandle;
    // Each moving edge stops 20 points from the fixed one and at the display's edge; the
    // opposite edge stays where it is.
    if (h == ResizeHandle::topLeft || h == ResizeHandle::bottomLeft || h == ResizeHandle::left)
        left = std::max(0.0, std::min(right - kMinimumSide, left + dx));
    if (h == ResizeHandle::topRight || h == ResizeHandle::right || h == ResizeHandle::bottomRight)
        right = std::min(m_bounds.width, std::max(left + kMinimumSide, right + dx));
    if (h == ResizeHandle::bottomRight || h == ResizeHandle::bottom
        || h == ResizeHandle::bottomLeft)
        bottom = std::max(0.0, std::min(top - kMinimumSide, bottom + dy));
    if (h == ResizeHandle::topLeft || h == ResizeHandle::top || h == ResizeHandle::topRight)
        top = std::min(m_bounds.height, std::max(bottom + kMinimumSide, top + dy));
    return limited(Rect(left, bottom, right - left, top - bottom));
}

Rect AreaSelectionEditor::moved(Point to, Point from) const
{
    const Rect& r = m_selection;
    const double x = std::min(std::max(0.0, r.x + to.x - from.x), m_bounds.width - r.width);
    const double y = std::min(std::max(0.0, r.y + to.y - from.y), m_bounds.height - r.height);
    return limited(Rect(x, y, r.width, r.height));
}

Rect AreaSelectionEditor::drawn(Point from, Point to) const
{
    // The two points, each held to the display, span the selection; a side under 20 points
    // grows away from the edge it would cross.
    const double x0 = std::clamp(std::min(from.x, to.x), 0.0, m_bounds.width);
    const double x1 = std::clamp(std::max(from.x, to.x), 0.0, m_bounds.width);
    const double y0 = std::clamp(std::min(from.y, to.y), 0.0, m_bounds.height);
    const double y1 = std::clamp(std::max(from.y, to.y), 0.0, m_bounds.height);
    // On a display 1000 wide, a drag from 990 to 995 gives a width of 5, which becomes 20, and x
    // moves back to 980.
    return limited(Rect(x0, y0, x1 - x0, y1 - y0));
}

} // namespace qv::ui

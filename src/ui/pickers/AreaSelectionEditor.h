#pragma once
// The area overlay's selection and its mouse editing, in the overlay's own coordinates:
// points with the origin at the bottom-left corner of the display, y upwards, within
// (0, 0, width, height). A press on one of the eight control points resizes, a press inside
// the selection moves it, a press anywhere else draws a new one; each drag step edits the
// selection and a release ends the gesture. Sides never go below 20 points.
//
// X11 can't capture beyond the screen, so every selection this editor holds is finite and lies
// within the display: a size is limited to the display and an origin moved in, the first
// selection too.
// A plain value; main thread by use.

#include "platform/core/Geometry.h"

#include <array>
#include <optional>

namespace qv::ui {

enum class ResizeHandle {
    none,
    topLeft,
    top,
    topRight,
    right,
    bottomRight,
    bottom,
    bottomLeft,
    left
};

inline constexpr std::array<ResizeHandle, 9> kAllResizeHandles { ResizeHandle::none,
    ResizeHandle::topLeft, ResizeHandle::top, ResizeHandle::topRight, ResizeHandle::right,
    ResizeHandle::bottomRight, ResizeHandle::bottom, ResizeHandle::bottomLeft, ResizeHandle::left };

class AreaSelectionEditor {
public:
    static constexpr double kMinimumSide = 20;
    static constexpr double kControlPointSize = 10;

    // The first selection: the initial size (limited to the display), centred.
    AreaSelectionEditor(platform::Size bounds, platform::Size initialSize);

    const platform::Rect& selection() const { return m_selection; }
    platform::Size bounds() const { return m_bounds; }
    // Replaces the selection, limited to the display (the stored area changed elsewhere).
    void setSelection(const platform::Rect& rect) { m_selection = limited(rect); }

    void press(platform::Point at);
    // True when the selection changed.
    bool drag(platform::Point to);
    void release();

    ResizeHandle activeHandle() const { return m_activeHandle; }
    bool isMoving() const { return m_isDragging; }
    ResizeHandle handleAt(platform::Point point) const;
    // The lower-left corner of the handle's square for that rectangle.
    static std::optional<platform::Point> controlPoint(
        ResizeHandle handle, const platform::Rect& rect);
    // Finite, at least 20 by 20 where the display allows, and within the display.
    platform::Rect limited(platform::Rect rect) const;

private:
    platform::Rect resized(platform::Point to) const;
    platform::Rect moved(platform::Point to, platform::Point from) const;
    platform::Rect drawn(platform::Point from, platform::Point to) const;

    platform::Size m_bounds;
    platform::Rect m_selection;
    std::optional<platform::Point> m_initialLocation;
    std::optional<platform::Point> m_lastMouseLocation;
    bool m_isDragging = false;
    ResizeHandle m_activeHandle = ResizeHandle::none;
};

} // namespace qv::ui

#pragma once
// The outlines of the drawn cursor's arrow and pointer styles, from the width and height of the
// rectangle they are drawn in (its origin is not added; y grows downwards), closed back to the
// first point. The arrow's tip is its top-left corner; the pointer is blunt and points up.
// Pure functions; any thread.

#include <QPainterPath>
#include <QRectF>

namespace qv::ui {

struct ArrowShape {
    static QPainterPath path(const QRectF& rect);
};

struct PointerShape {
    static QPainterPath path(const QRectF& rect);
};

} // namespace qv::ui

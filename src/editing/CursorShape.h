#pragma once
// The arrow pointer's outline: a closed polygon from the tip at the top-left corner, down the
// straight left edge, round the tail and back by the right wing, in a box of the given size.
// The preview and the export draw the same outline. A pure function: any thread.

#include <QPainterPath>
#include <QSizeF>

namespace qv {

struct CursorShape {
    // Points are taken from the box's own top-left corner: the tip is at (0, 0).
    static QPainterPath path(QSizeF box);
};

} // namespace qv

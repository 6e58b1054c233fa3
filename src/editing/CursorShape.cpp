/*
 * Builds the arrow as one closed polygon with corners at fixed fractions of the box, so it follows
 * the box's width and height separately.
 */
#include "editing/CursorShape.h"

namespace qv {

QPainterPath CursorShape::path(QSizeF box)
{
    const double w = box.width(), h = box.height();
    QPainterPath path;
    path.moveTo(0, 0); // tip
    path.lineTo(0, 0.85 * h);
    path.lineTo(0.2 * w, 0.65 * h);
    path.lineTo(0.35 * w, 0.95 * h);
    path.lineTo(0.5 * w, 0.85 * h);
    path.lineTo(0.35 * w, 0.55 * h);
    path.lineTo(0.55 * w, 0.55 * h); // right wing
    path.closeSubpath();
    return path;
}

} // namespace qv

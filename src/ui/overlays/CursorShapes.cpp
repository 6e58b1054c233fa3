/*
 * Turns fixed lists of corner fractions into closed painter paths scaled to a rectangle's width
 * and height.
 */
#include "ui/overlays/CursorShapes.h"

#include <QPolygonF>

#include <initializer_list>
#include <utility>

namespace qv::ui {
namespace {

QPainterPath outline(const QRectF& rect, std::initializer_list<std::pair<double, double>> points)
{
    const double w = rect.width(), h = rect.height();
    QPainterPath path;
    bool first = true;
    for (auto [fx, fy] : points) {
        // The first pair only sets the starting point and later pairs draw lines to theirs; at a
        // width of 20, a fraction of 0.2 becomes x = 4.
        if (first)
            path.moveTo(fx * w, fy * h);
        else
            path.lineTo(fx * w, fy * h);
        first = false;
    }
    path.closeSubpath();
    return path;
}

} // namespace

QPainterPath ArrowShape::path(const QRectF& rect)
{
    return outline(rect,
        { { 0.2, 0.8 }, { 0.2, 0.2 }, { 0.8, 0.2 }, { 0.5, 0.5 }, { 0.7, 0.7 }, { 0.5, 0.8 } });
}

QPainterPath PointerShape::path(const QRectF& rect)
{
    return outline(rect,
        { { 0.3, 0.7 }, { 0.3, 0.4 }, { 0.4, 0.3 }, { 0.5, 0.2 }, { 0.6, 0.3 }, { 0.7, 0.4 },
            { 0.7, 0.7 }, { 0.6, 0.8 }, { 0.4, 0.8 } });
}

} // namespace qv::ui

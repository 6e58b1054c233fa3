/*
 * Paints a dot as three concentric circles, from the back forwards, and tests points against the
 * same centre. It holds no state.
 */
#include "ui/timeline/TrimmerZoomEventMarker.h"

#include "ui/timeline/TimelineStyle.h"

#include <QLineF>
#include <QPainter>

namespace qv::ui {

void TrimmerZoomEventMarker::paint(QPainter& painter, QPointF center, bool isSelected)
{
    const double r = kSize / 2;
    painter.setPen(Qt::NoPen);
    // The shadow: a point down, soft enough at this size without a blur.
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.12f));
    painter.drawEllipse(center + QPointF(0, 1), r + 1, r + 1);
    painter.setBrush(isSelected ? timelineStyle::blue()
                                : timelineStyle::withOpacity(timelineStyle::blue(), 0.7));
    painter.drawEllipse(center, r, r);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(center, r, r);
}

bool TrimmerZoomEventMarker::hits(QPointF point, QPointF center)
{
    // The reach is 7 + 1 = 8 points, the outer edge of the ring: its 2-point pen straddles the
    // disc's radius of 7.
    return QLineF(point, center).length() <= kSize / 2 + 1;
}

} // namespace qv::ui

/*
 * Computes the playhead's handle and line from its x and the track's height, and uses the same two
 * rectangles for drawing and for hit testing.
 */
#include "ui/timeline/TrimmerPlayheadView.h"

#include "ui/timeline/TimelineStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

QRectF TrimmerPlayheadView::handleRect(double x)
{
    return { x - kWidth / 2, 0, kWidth, kHandleHeight };
}

QRectF TrimmerPlayheadView::lineRect(double x, double height)
{
    // Starts where the handle ends: a height of 80 leaves a line of 64, and below 16 it is empty
    // rather than negative.
    return { x - kLineWidth / 2, kHandleHeight, kLineWidth, std::max(0.0, height - kHandleHeight) };
}

bool TrimmerPlayheadView::hits(QPointF point, double x, double height)
{
    return handleRect(x).contains(point) || lineRect(x, height).contains(point);
}

void TrimmerPlayheadView::paint(QPainter& painter, double x, double height)
{
    // Restores the caller's pen, brush and render hints afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(timelineStyle::red());
    painter.drawRoundedRect(handleRect(x), 3, 3);
    painter.fillRect(lineRect(x, height), timelineStyle::red());
    painter.restore();
}

} // namespace qv::ui

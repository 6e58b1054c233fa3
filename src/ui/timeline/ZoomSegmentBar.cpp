/*
 * Draws a zoom segment bar back to front: shadow, body, level text, then the selection outline and
 * grips. body() settles the rectangle and paint() builds on it. The pen, brush and, when text is
 * drawn, the font stay changed in the caller's painter.
 */
#include "ui/timeline/ZoomSegmentBar.h"

#include "ui/timeline/TimelineStyle.h"

#include <QPainter>

#include <algorithm>

namespace qv::ui {

QRectF ZoomSegmentBar::body(QPointF center, double width)
{
    const double bw = std::max(kMinimumWidth, width);
    return { center.x() - bw / 2, center.y() - kHeight / 2, bw, kHeight };
}

void ZoomSegmentBar::paint(
    QPainter& painter, QPointF center, const ZoomSegment& segment, bool isSelected, double width)
{
    const QRectF bar = body(center, width);
    painter.setPen(Qt::NoPen);
    // The shadow: black at 0.2, a point down; a blur of 2 adds nothing visible at this size.
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.15f));
    painter.drawRoundedRect(bar.translated(0, 1), 4, 4);
    painter.setBrush(isSelected ? timelineStyle::blue()
                                : timelineStyle::withOpacity(timelineStyle::blue(), 0.6));
    painter.drawRoundedRect(bar, 4, 4);
    // Tested on the width asked for, not the widened body: a width of 10 gives a body 20 wide
    // without text or grips.
    if (width > 40) {
        painter.setPen(Qt::white);
        painter.setFont(timelineStyle::font(9, QFont::Medium));
        painter.drawText(bar, Qt::AlignCenter, QString::asprintf("%.1fx", segment.zoomLevel));
    }
    if (!isSelected)
        return;
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 2-point pen, so the outline's stroke stays inside the body.
    painter.drawRoundedRect(bar.adjusted(1, 1, -1, -1), 3, 3);
    if (width > 30) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        const double top = center.y() - 7;
        painter.drawRoundedRect(QRectF(bar.left() + 2, top, 4, 14), 2, 2);
        painter.drawRoundedRect(QRectF(bar.right() - 6, top, 4, 14), 2, 2);
    }
}

} // namespace qv::ui

/*
 * Supplies the marker lane it derives from with the camera keyframes' count, times and ids, and
 * with the hit test, drawing and click handling of their badges. Data is read from the view passed
 * in; only the highlighted id and the two symbol pictures are kept here.
 */
#include "ui/timeline/TrimmerCameraKeyframesTrackView.h"

#include "ui/style/Symbol.h"
#include "ui/timeline/TimelineStyle.h"

#include <QPainter>

namespace qv::ui {

TrimmerCameraKeyframesTrackView::TrimmerCameraKeyframesTrackView()
    : TimelineMarkerLane(QStringLiteral("Camera Keyframes"))
{
}

std::size_t TrimmerCameraKeyframesTrackView::count(const TrimmerTimelineStaticView& view) const
{
    return view.cameraKeyframes.size();
}

double TrimmerCameraKeyframesTrackView::timeOf(
    const TrimmerTimelineStaticView& view, std::size_t index) const
{
    return view.cameraKeyframes[index].timestamp;
}

Uuid TrimmerCameraKeyframesTrackView::idOf(
    const TrimmerTimelineStaticView& view, std::size_t index) const
{
    return view.cameraKeyframes[index].id;
}

bool TrimmerCameraKeyframesTrackView::hits(QPointF point, QPointF center) const
{
    // The same square that paintMarker draws, so the whole badge takes the pointer: 12 to each
    // side of the centre.
    return QRectF(center - QPointF(kBadge / 2, kBadge / 2), QSizeF(kBadge, kBadge)).contains(point);
}

void TrimmerCameraKeyframesTrackView::paintMarker(
    QPainter& painter, QPointF center, bool isSelected) const
{
    // Made at the first paint and reused for later badges.
    if (m_white.isNull()) {
        m_white = Symbol::pixmap(QStringLiteral("video.fill"), 14, Qt::white);
        m_purple = Symbol::pixmap(QStringLiteral("video.fill"), 14, timelineStyle::purple());
    }
    const QRectF badge(center - QPointF(kBadge / 2, kBadge / 2), QSizeF(kBadge, kBadge));
    if (isSelected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(timelineStyle::purple());
        painter.drawRoundedRect(badge, 4, 4);
    }
    const QPixmap& symbol = isSelected ? m_white : m_purple;
    // Pixels to drawing units: 28 pixels at a ratio of 2 cover 14.
    const QSizeF side = QSizeF(symbol.size()) / symbol.devicePixelRatio();
    painter.drawPixmap(QRectF(center - QPointF(side.width() / 2, side.height() / 2), side), symbol,
        QRectF(symbol.rect()));
    const double line = isSelected ? 2 : 1;
    painter.setPen(QPen(timelineStyle::purple(), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(badge, 4, 4);
}

bool TrimmerCameraKeyframesTrackView::clicked(const Uuid& id)
{
    // Clicking the highlighted badge again reports no change and leaves it highlighted.
    if (m_selectedKeyframeId == id)
        return false;
    m_selectedKeyframeId = id;
    return true;
}

} // namespace qv::ui

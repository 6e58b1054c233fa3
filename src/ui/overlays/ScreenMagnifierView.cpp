#include "ui/overlays/ScreenMagnifierView.h"

#include "ui/overlays/OverlayColors.h"

#include <QPainter>

namespace qv::ui {

ScreenMagnifierView::ScreenMagnifierView(QImage screenshot, MouseEventType event)
    : m_screenshot(std::move(screenshot))
    , m_event(event)
{
}

void ScreenMagnifierView::paint(QPainter& painter, const QRectF& bounds, double) const
{
    if (!m_screenshot.isNull() && m_screenshot.width() > 0 && m_screenshot.height() > 0) {
        const QSizeF size(
            m_screenshot.width() * kMagnification, m_screenshot.height() * kMagnification);
        const QRectF target(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
        // Nearest pixel: every source pixel becomes a solid block.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, m_screenshot);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    QPen frame(OverlayColors::withOpacity(OverlayColors::blue(), 0.5), 2);
    frame.setJoinStyle(Qt::MiterJoin);
    painter.setPen(frame);
    painter.drawRect(bounds.adjusted(1, 1, -1, -1));
}

} // namespace qv::ui

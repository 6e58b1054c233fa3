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
    // The frame is the same for every picture of a size: drawn once, then laid over each one
    // as a plain image (stroking it anew for every move cost more than the picture itself).
    const QSize whole = bounds.size().toSize();
    static QImage frame;
    if (frame.size() != whole) {
        frame = QImage(whole, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        QPainter framePainter(&frame);
        framePainter.setRenderHint(QPainter::Antialiasing, false);
        framePainter.setBrush(Qt::NoBrush);
        QPen pen(OverlayColors::withOpacity(OverlayColors::blue(), 0.5), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        framePainter.setPen(pen);
        framePainter.drawRect(QRectF(QPointF(0, 0), QSizeF(whole)).adjusted(1, 1, -1, -1));
    }
    painter.drawImage(bounds.topLeft(), frame);
}

} // namespace qv::ui

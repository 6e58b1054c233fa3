/*
 * Turns mouse events into a drag that subclasses give a meaning to. Press and move go through
 * change(), which hands the subclass a place measured from the bar's left edge, and the release
 * goes to dragEnded(). The two flags, dragging and hovering, are what a subclass reads when it
 * paints.
 */
#include "ui/audioplayer/BarSlider.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qv::ui {

BarSlider::BarSlider(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
}

void BarSlider::setDragging(bool dragging)
{
    if (dragging == m_isDragging)
        return;
    m_isDragging = dragging;
    update();
}

void BarSlider::setHovering(bool hovering)
{
    if (hovering == m_isHovering)
        return;
    m_isHovering = hovering;
    update();
}

void BarSlider::fillCapsule(QPainter& painter, const QRectF& rect, const QColor& color)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // Half the shorter side: 2 for a 4 by 10 handle, 0.5 for a fill only 1 wide.
    const double radius = std::min(rect.height(), rect.width()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

void BarSlider::change(double x)
{
    // The place is stored before the drag counts as running, so isDragging() never goes with an
    // old one.
    dragChanged(x - barRect().left());
    setDragging(true);
    update();
    emit editingChanged(true);
}

void BarSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !hitsDrawnPart(event->position())) {
        event->ignore();
        return;
    }
    change(event->position().x());
}

void BarSlider::mouseMoveEvent(QMouseEvent* event)
{
    setHovering(QRectF(barRect()).contains(event->position()));
    if (m_isDragging)
        change(event->position().x());
}

void BarSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_isDragging || event->button() != Qt::LeftButton)
        return;
    dragEnded(event->position().x() - barRect().left());
    setDragging(false);
    setHovering(QRectF(barRect()).contains(event->position()));
    update();
    emit editingChanged(false);
}

void BarSlider::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void BarSlider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        setDragging(false);
        setHovering(false);
    }
    QWidget::changeEvent(event);
}

} // namespace qv::ui

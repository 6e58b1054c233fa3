/*
 * Draws the two arrows and turns a left press into onStep calls, one at once and more from
 * m_repeat while the button is held. m_held keeps the direction and m_onHeld whether the pointer
 * is still on that half. release() ends the hold, both on button up and on hiding.
 */
#include "ui/settings/StepperArrows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace qv::ui {

StepperArrows::StepperArrows(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(13, 16);
    setCursor(Qt::ArrowCursor);
    connect(&m_repeat, &QTimer::timeout, this, &StepperArrows::repeat);
}

void StepperArrows::stepUp()
{
    step(1);
}

void StepperArrows::stepDown()
{
    step(-1);
}

void StepperArrows::step(int by)
{
    // Calling an empty std::function would throw, so without a handler a step does nothing.
    if (onStep)
        onStep(by);
}

int StepperArrows::stepAt(QPointF point) const
{
    if (!rect().contains(point.toPoint()))
        return 0;
    // At a height of 16, y 7.9 steps up and y 8 steps down.
    return point.y() < height() / 2.0 ? 1 : -1;
}

void StepperArrows::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.25f);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(palette().color(QPalette::Button));
    // The half-point inset centres the 1 point outline inside the widget, so its edges are not cut
    // off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, 3, 3);
    painter.drawLine(
        QPointF(box.left() + 2, box.center().y()), QPointF(box.right() - 2, box.center().y()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::ButtonText));
    const qreal cx = box.center().x();
    QPainterPath up;
    up.moveTo(cx - 3, 6);
    up.lineTo(cx + 3, 6);
    up.lineTo(cx, 3);
    up.closeSubpath();
    QPainterPath down;
    down.moveTo(cx - 3, 10);
    down.lineTo(cx + 3, 10);
    down.lineTo(cx, 13);
    down.closeSubpath();
    painter.drawPath(up);
    painter.drawPath(down);
}

void StepperArrows::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_held != 0)
        return;
    m_held = stepAt(event->position());
    if (m_held == 0)
        return;
    m_onHeld = true;
    // The hold is set up before the first step, so if onStep hides the widget, release() still
    // finds the timer running and stops it.
    m_repeat.start(style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatThreshold, nullptr, this));
    step(m_held);
}

void StepperArrows::mouseMoveEvent(QMouseEvent* event)
{
    // Off the arrow the repeat pauses; back on it, it goes on.
    if (m_held != 0)
        m_onHeld = stepAt(event->position()) == m_held;
}

void StepperArrows::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        release();
}

void StepperArrows::hideEvent(QHideEvent* event)
{
    // A hidden widget may never get the button's release, and the timer would go on stepping.
    release();
    QWidget::hideEvent(event);
}

void StepperArrows::repeat()
{
    // The first timeout came after the longer threshold; from here on the repeat rate applies. The
    // timer also runs while the pointer is off the arrow, and only the step is skipped.
    m_repeat.setInterval(style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatRate, nullptr, this));
    if (m_onHeld)
        step(m_held);
}

void StepperArrows::release()
{
    m_repeat.stop();
    m_held = 0;
    m_onHeld = false;
}

} // namespace qv::ui

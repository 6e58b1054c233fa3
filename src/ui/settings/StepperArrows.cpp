#include "ui/settings/StepperArrows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

StepperArrows::StepperArrows(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(13, 16);
    setCursor(Qt::ArrowCursor);
}

void StepperArrows::stepUp()
{
    if (onStep)
        onStep(1);
}

void StepperArrows::stepDown()
{
    if (onStep)
        onStep(-1);
}

void StepperArrows::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.25f);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(palette().color(QPalette::Button));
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
    if (event->button() != Qt::LeftButton)
        return;
    if (event->position().y() < height() / 2.0)
        stepUp();
    else
        stepDown();
}

} // namespace qv::ui

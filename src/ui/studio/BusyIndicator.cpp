/*
 * Paints a faint ring with a stronger arc over it, placed by an endless animation from 0 to 360
 * degrees. Its values ask for repaints; showing the widget starts it and hiding stops it, so a
 * hidden indicator does no work.
 */
#include "ui/studio/BusyIndicator.h"

#include <QPainter>
#include <QVariantAnimation>

namespace qv::ui {

BusyIndicator::BusyIndicator(int diameter, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_turn(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double pen = std::max(2.0, width() / 10.0);
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor faint = m_color;
    faint.setAlphaF(0.25f);
    painter.setPen(QPen(faint, pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. At a turn
    // of 90 degrees `start` is -1440, so the arc begins at 0, three o'clock, and runs 100 degrees
    // clockwise.
    const int start = int(-m_turn->currentValue().toDouble() * 16);
    painter.drawArc(ring, 90 * 16 + start, -100 * 16);
}

void BusyIndicator::showEvent(QShowEvent*)
{
    m_turn->start();
}

void BusyIndicator::hideEvent(QHideEvent*)
{
    m_turn->stop();
}

} // namespace qv::ui

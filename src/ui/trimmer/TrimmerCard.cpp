/*
 * Paints a rounded, translucent panel from a palette role looked up at each paint, so a palette
 * change alters its colour.
 */
#include "ui/trimmer/TrimmerCard.h"

#include <QPainter>

namespace qv::ui {

TrimmerCard::TrimmerCard(
    double radius, QPalette::ColorRole fill, double fillOpacity, QWidget* parent)
    : QFrame(parent)
    , m_radius(radius)
    , m_fill(fill)
    , m_fillOpacity(fillOpacity)
{
}

void TrimmerCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(m_fill);
    fill.setAlphaF(float(m_fillOpacity));
    painter.setBrush(fill);
    if (m_strokeOpacity > 0)
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(m_strokeOpacity)), 1));
    else
        painter.setPen(Qt::NoPen);
    // The half-pixel inset keeps the centred 1-wide stroke inside: at width 100 the path runs from
    // 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

} // namespace qv::ui

/*
 * Lets the style paint the whole slider first, then draws the focus ring on top, round the place
 * where the same style puts the handle.
 */
#include "ui/style/PaneSlider.h"

#include "ui/style/FocusedWheel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace qv::ui {

PaneSlider::PaneSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    FocusedWheel::install(*this);
}

void PaneSlider::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    if (!hasFocus())
        return;
    QStyleOptionSlider option;
    // Carries the slider's present value and range, from which the style works out the handle's
    // place.
    initStyleOption(&option);
    const QRectF handle
        = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // Just outside the handle where the slider has room, two pixels wide.
    const QRectF ring = handle.adjusted(-1, -1, 1, 1) & QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of this pen's width falls outside the ring's outline, so the ring is held one pixel
    // inside the widget to keep it whole at the ends.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring, 3, 3);
}

} // namespace qv::ui

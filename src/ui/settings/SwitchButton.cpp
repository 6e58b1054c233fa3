/*
 * Paints the whole switch from the button's checked, enabled and focus state; the toggling itself
 * is inherited from QAbstractButton. The painting takes its measures from trackRect(), so knob and
 * focus ring follow the track.
 */
#include "ui/settings/SwitchButton.h"

#include <QPainter>

namespace qv::ui {

SwitchButton::SwitchButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

QSize SwitchButton::sizeHint() const
{
    return { kSlotWidth, 16 };
}

QRectF SwitchButton::trackRect() const
{
    const QSizeF size = QSizeF(kNaturalSize) * kScale;
    // Half the leftover space goes to each side: a 26.6 by 15.4 track in the 32 by 16 slot starts
    // at (2.7, 0.3).
    return QRectF(QPointF(width() - size.width(), height() - size.height()) / 2, size);
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QRectF track = trackRect();
    const qreal radius = track.height() / 2;
    QColor off = palette().color(QPalette::WindowText);
    off.setAlphaF(0.18f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? palette().color(QPalette::Highlight) : off);
    painter.drawRoundedRect(track, radius, radius);
    const qreal inset = 1.5;
    const qreal knob = track.height() - 2 * inset;
    // With a 12.4 wide knob, x is 4.2 when off and 15.4 when on.
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 1.5));
        // Without this the knob's white brush would fill the ring and cover the switch.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
}

} // namespace qv::ui

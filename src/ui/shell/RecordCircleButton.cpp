/*
 * Draws a filled circle whose size follows a hover animation. Enter and leave events go to
 * setHovering(), which restarts the one animation towards the new scale. Its values land in
 * m_scale and ask for a repaint, and paintEvent() draws from m_scale alone.
 */
#include "ui/shell/RecordCircleButton.h"

#include "ui/style/RecordingColors.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace qv::ui {

RecordCircleButton::RecordCircleButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_animation(new QVariantAnimation(this))
{
    setAccessibleName(QStringLiteral("Record"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    m_animation->setDuration(120);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toDouble();
        update();
    });
}

QSize RecordCircleButton::sizeHint() const
{
    // Room for the grown circle, so it is never clipped.
    const int side = static_cast<int>(std::ceil(kDiameter * kHoverScale));
    // 28 times 1.08 is 30.24, rounded up to a side of 31.
    return QSize(side, side);
}

void RecordCircleButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void RecordCircleButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void RecordCircleButton::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    // The new run starts from the scale now on screen, not from 1.0 or 1.08, so a pointer that
    // leaves halfway through the growth shrinks the circle from there without a jump.
    m_animation->stop();
    m_animation->setStartValue(m_scale);
    m_animation->setEndValue(hovering ? kHoverScale : 1.0);
    m_animation->start();
}

void RecordCircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(RecordingColors::record());
    const double radius = kDiameter * m_scale / 2;
    painter.drawEllipse(QRectF(rect()).center(), radius, radius);
}

} // namespace qv::ui

/*
 * Draws a filled disc with its symbol, straight to the widget at full opacity and through an
 * offscreen image when dimmed. The setters store their value and schedule a repaint, and both
 * paths share paintButton().
 */
#include "ui/overlays/CircleButton.h"

#include <QImage>
#include <QPainter>

namespace qv::ui {

CircleButton::CircleButton(
    const QString& symbol, int diameter, int symbolPoints, const QString& help, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_diameter(diameter)
    , m_symbolPoints(symbolPoints)
{
    setFixedSize(diameter, diameter);
    setToolTip(help);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

void CircleButton::setFill(QColor fill)
{
    m_fill = fill;
    update();
}

void CircleButton::setSymbolWeight(Symbol::Weight weight)
{
    m_symbolWeight = weight;
    update();
}

void CircleButton::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void CircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_opacity >= 1.0) {
        paintButton(painter);
        return;
    }
    // Nothing is drawn at zero, but the widget is not hidden and still takes clicks.
    if (m_opacity <= 0.0)
        return;
    // Circle and symbol dimmed together: the symbol is not seen through a dimmed circle.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: a button of 20 at ratio 2 gets a 40 by 40 image, drawn back at 20 by
    // 20.
    QImage button(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    button.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, which would show in the corners outside the disc.
    button.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is drawn.
        QPainter offscreen(&button);
        paintButton(offscreen);
    }
    painter.setOpacity(m_opacity);
    painter.drawImage(QPointF(0, 0), button);
}

void CircleButton::paintButton(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawEllipse(QRectF(rect()));
    // A symbol of 12 in a button of 24 is placed at (6, 6); a null icon leaves the plain disc.
    const QPixmap icon = Symbol::pixmap(m_symbol, m_symbolPoints, Qt::white, m_symbolWeight);
    if (!icon.isNull())
        painter.drawPixmap(
            QRect(QPoint(0, 0), QSize(m_symbolPoints, m_symbolPoints))
                .translated((width() - m_symbolPoints) / 2, (height() - m_symbolPoints) / 2),
            icon);
}

} // namespace qv::ui

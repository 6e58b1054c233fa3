#include "ui/overlays/CircleButton.h"

#include "ui/style/Symbol.h"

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

void CircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawEllipse(QRectF(rect()));
    const QPixmap icon = Symbol::pixmap(m_symbol, m_symbolPoints, Qt::white);
    if (!icon.isNull())
        painter.drawPixmap(
            QRect(QPoint(0, 0), QSize(m_symbolPoints, m_symbolPoints))
                .translated((width() - m_symbolPoints) / 2, (height() - m_symbolPoints) / 2),
            icon);
}

} // namespace qv::ui

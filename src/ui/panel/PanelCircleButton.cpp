/*
 * Paints a fixed-size round button from a symbol name and a fill colour. The setters repaint only
 * on a real change, so the panel can set both again at every refresh at little cost.
 */
#include "ui/panel/PanelCircleButton.h"

#include "ui/style/Symbol.h"

#include <QPainter>

namespace qv::ui {

PanelCircleButton::PanelCircleButton(const QString& symbol, QColor fill, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_fill(fill)
{
    setFixedSize(kSide, kSide);
    // A click must not move the keyboard focus to the button.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void PanelCircleButton::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void PanelCircleButton::setFill(QColor fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void PanelCircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled (the pause button while a recording starts): dimmed, as plain buttons are.
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawEllipse(QRectF(0, 0, kSide, kSide));
    const QPixmap symbol = Symbol::pixmap(m_symbol, kSymbolSide, Qt::white);
    // Centres the symbol: (28 - 14) / 2 leaves 7 on each side.
    painter.drawPixmap((kSide - kSymbolSide) / 2, (kSide - kSymbolSide) / 2, symbol);
}

} // namespace qv::ui

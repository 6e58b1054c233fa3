/*
 * Draws a symbol centred in the button and picks its colour from the pointer's position at the
 * moment of painting, so no hover flag can go stale.
 */
#include "ui/pickers/SymbolButton.h"

#include "ui/style/Symbol.h"

#include <QEvent>
#include <QPainter>

namespace qv::ui {

SymbolButton::SymbolButton(
    const QString& symbol, int side, QColor rest, QColor hover, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_side(side)
    , m_rest(rest)
    , m_hover(hover)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

bool SymbolButton::event(QEvent* event)
{
    // The colour depends on underMouse(), so entering and leaving must each ask for a repaint; the
    // base class still gets the event.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = underMouse() ? m_hover : m_rest;
    const QPixmap symbol = Symbol::pixmap(m_symbol, m_side, color);
    painter.drawPixmap((width() - m_side) / 2, (height() - m_side) / 2, symbol);
}

} // namespace qv::ui

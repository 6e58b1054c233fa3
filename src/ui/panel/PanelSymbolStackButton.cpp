/*
 * Draws a stack of symbols as one button, sized by its largest layer.
 */
#include "ui/panel/PanelSymbolStackButton.h"

#include "ui/style/Symbol.h"

#include <QPainter>

#include <algorithm>

namespace qv::ui {

PanelSymbolStackButton::PanelSymbolStackButton(std::vector<Layer> layers, QWidget* parent)
    : QAbstractButton(parent)
    , m_layers(std::move(layers))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void PanelSymbolStackButton::setLayers(std::vector<Layer> layers)
{
    m_layers = std::move(layers);
    // The size hint depends on the layers, so the layout has to ask for it again.
    updateGeometry();
    update();
}

// Layers of 16 and 24 give 24 by 24; with no layers the hint is 0 by 0.
QSize PanelSymbolStackButton::sizeHint() const
{
    int side = 0;
    for (const auto& layer : m_layers)
        side = std::max(side, layer.side);
    return QSize(side, side);
}

void PanelSymbolStackButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // List order is drawing order, so later layers cover earlier ones.
    for (const auto& layer : m_layers)
        painter.drawPixmap((width() - layer.side) / 2, (height() - layer.side) / 2,
            Symbol::pixmap(layer.symbol, layer.side, layer.color));
}

} // namespace qv::ui

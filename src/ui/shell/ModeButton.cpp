#include "ui/shell/ModeButton.h"

#include "ui/style/Symbol.h"
#include "ui/style/SystemColors.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

namespace qv::ui {
namespace {

constexpr int kWidth = 52;
constexpr int kSpacing = 4;
constexpr int kSymbolSize = 18;

// The bar is 52 high; the column keeps a point clear above and below.
constexpr int kColumnHeight = 50;

// Size 10; where the desktop's points make that taller than the line left under the tile
// (at 96 dpi a 10-point line is about 16 pixels), the label shrinks to the line instead of
// losing its descenders to the bar's edge.
QFont labelFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPointSizeF(10);
    const int line = kColumnHeight - ModeButton::kTileHeight - kSpacing;
    for (int pixels = QFontInfo(font).pixelSize();
         QFontMetrics(font).height() > line && pixels > 6;)
        font.setPixelSize(--pixels);
    return font;
}

} // namespace

ModeButton::ModeButton(const QString& label, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void ModeButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize ModeButton::sizeHint() const
{
    return QSize(kWidth, kTileHeight + kSpacing + QFontMetrics(labelFont(this)).height());
}

void ModeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile((width() - kTileWidth) / 2.0, 0, kTileWidth, kTileHeight);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::blue(palette()));
        painter.drawRoundedRect(tile, 6, 6);
    }
    const QColor symbolColor = m_selected ? QColor(Qt::white) : SystemColors::gray(palette(), 0.7);
    painter.drawPixmap(
        QPointF(tile.center().x() - kSymbolSize / 2.0, tile.center().y() - kSymbolSize / 2.0),
        Symbol::pixmap(m_symbol, kSymbolSize, symbolColor));

    painter.setFont(labelFont(this));
    painter.setPen(m_selected ? SystemColors::blue(palette()) : SystemColors::gray(palette(), 0.6));
    painter.drawText(QRectF(0, kTileHeight + kSpacing, width(), height() - kTileHeight - kSpacing),
        Qt::AlignHCenter | Qt::AlignTop, text());
}

} // namespace qv::ui

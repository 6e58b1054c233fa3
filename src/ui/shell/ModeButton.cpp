#include "ui/shell/ModeButton.h"

#include "ui/style/RecordingColors.h"
#include "ui/style/Symbol.h"

#include <QFontMetrics>
#include <QPainter>

namespace qv::ui {
namespace {

constexpr int kWidth = 52;
constexpr int kSpacing = 4;
constexpr int kSymbolSize = 18;

QFont labelFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPointSizeF(10);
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
        painter.setBrush(RecordingColors::selection());
        painter.drawRoundedRect(tile, 6, 6);
    }
    const QColor symbolColor = m_selected ? QColor(Qt::white) : RecordingColors::standardGray(0.7f);
    painter.drawPixmap(
        QPointF(tile.center().x() - kSymbolSize / 2.0, tile.center().y() - kSymbolSize / 2.0),
        Symbol::pixmap(m_symbol, kSymbolSize, symbolColor));

    painter.setFont(labelFont(this));
    painter.setPen(m_selected ? RecordingColors::selection() : RecordingColors::standardGray(0.6f));
    painter.drawText(QRectF(0, kTileHeight + kSpacing, width(), height() - kTileHeight - kSpacing),
        Qt::AlignHCenter | Qt::AlignTop, text());
}

} // namespace qv::ui

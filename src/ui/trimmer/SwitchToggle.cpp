/*
 * Paints a checkable button as a sliding switch followed by an optional symbol and the text.
 * QAbstractButton handles clicks, keys and the checked state; the code here adds the measuring and
 * drawing. sizeHint() and paintEvent() both start from trackSize() and repeat the same gaps, so a
 * change to the layout in one must be made in the other as well.
 */
#include "ui/trimmer/SwitchToggle.h"

#include "ui/style/Symbol.h"

#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

SwitchToggle::SwitchToggle(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setText(text);
    setAccessibleName(text);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void SwitchToggle::setSymbol(const QString& name)
{
    m_symbol = name;
    // The symbol widens sizeHint(), so the layout must ask for it again.
    updateGeometry();
    update();
}

void SwitchToggle::setControlSize(Size size)
{
    m_size = size;
    updateGeometry();
    update();
}

QSizeF SwitchToggle::trackSize() const
{
    switch (m_size) {
    case Size::mini:
        return { 22, 13 };
    case Size::small:
        return { 28, 16 };
    case Size::regular:
        break;
    }
    return { 36, 20 };
}

QSize SwitchToggle::sizeHint() const
{
    const QSizeF track = trackSize();
    const QFontMetrics metrics(font());
    // The extra 2 leaves one unit on each side of the track, which paintEvent() starts at 1.
    int width = int(track.width()) + 2;
    const int iconSide = metrics.height();
    if (!m_symbol.isEmpty())
        width += 6 + iconSide;
    if (!text().isEmpty())
        width += 6 + metrics.horizontalAdvance(text());
    return { width, std::max(int(track.height()) + 2, metrics.height() + 2) };
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF track = trackSize();
    const QRectF trackRect(1, (height() - track.height()) / 2, track.width(), track.height());
    const QPalette& p = palette();
    QColor on = p.color(QPalette::Highlight);
    QColor off = p.color(QPalette::Mid);
    if (!isEnabled()) {
        on.setAlphaF(0.35f);
        off.setAlphaF(0.35f);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? on : off);
    painter.drawRoundedRect(trackRect, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    // For the regular track, 36 by 20 from x = 1, the knob is 16 wide and sits at 3 when off and
    // at 19 when on.
    const double knobX = isChecked() ? trackRect.right() - 2 - knob : trackRect.left() + 2;
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
    painter.drawEllipse(QRectF(knobX, trackRect.top() + 2, knob, knob));

    double x = trackRect.right() + 6;
    const QColor ink = p.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    const int iconSide = fontMetrics().height();
    if (!m_symbol.isEmpty()) {
        // Drawn 2 smaller than the space sizeHint() reserves, and centred by its own height; x
        // still moves on by the full space.
        const QPixmap icon = Symbol::pixmap(m_symbol, iconSide - 2, ink);
        painter.drawPixmap(QPointF(x, (height() - iconSide + 2) / 2.0), icon);
        x += iconSide + 6;
    }
    if (!text().isEmpty()) {
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(
            QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

} // namespace qv::ui

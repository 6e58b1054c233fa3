/*
 * Draws a small push button from palette colours, at a size measured from its text once, in the
 * constructor.
 */
#include "ui/settings/CompactButton.h"

#include <QPainter>

namespace qv::ui {

CompactButton::CompactButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setFocusPolicy(Qt::StrongFocus);
    // The text must already be set, because sizeHint measures it. A later setText would not resize
    // the button.
    setFixedSize(sizeHint());
}

QSize CompactButton::sizeHint() const
{
    // The 16 extra pixels leave 8 on each side of the centred text.
    return { fontMetrics().horizontalAdvance(text()) + 16, 16 };
}

void CompactButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(hasFocus() ? 0.5f : 0.25f);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(isDown() ? palette().color(QPalette::Button).darker(115)
                              : palette().color(QPalette::Button));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace qv::ui

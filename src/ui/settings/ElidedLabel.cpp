/*
 * Keeps the full text and shortens it at paint time to the current width, so widening the label
 * brings the hidden part back.
 */
#include "ui/settings/ElidedLabel.h"

#include <QPainter>

namespace qv::ui {

ElidedLabel::ElidedLabel(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    m_text = text;
    setAccessibleName(text);
    // The size hint depends on the text, so the layout has to be told to ask again.
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const
{
    return { fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    // The minimum ignores the text, so a long one cannot force its row wide.
    return { fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height() };
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

} // namespace qv::ui

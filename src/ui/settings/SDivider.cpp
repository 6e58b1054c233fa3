/*
 * Paints a one-pixel rule across its full width in a faded text colour.
 */
#include "ui/settings/SDivider.h"

#include <QPainter>

namespace qv::ui {

SDivider::SDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SDivider::paintEvent(QPaintEvent*)
{
    QColor line = palette().color(QPalette::WindowText);
    // 0.15 times 0.5 gives an alpha of 0.075.
    line.setAlphaF(0.15f * 0.5f);
    QPainter(this).fillRect(rect(), line);
}

} // namespace qv::ui

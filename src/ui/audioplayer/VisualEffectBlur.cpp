/*
 * Fills the whole widget with one colour in Source mode, which replaces pixels, alpha included,
 * instead of blending over them.
 */
#include "ui/audioplayer/VisualEffectBlur.h"

#include "ui/audioplayer/AudioPlayerColors.h"

#include <QPainter>

namespace qv::ui {

VisualEffectBlur::VisualEffectBlur(QWidget* parent)
    : QWidget(parent)
{
}

void VisualEffectBlur::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), AudioPlayerColors::fill());
}

} // namespace qv::ui

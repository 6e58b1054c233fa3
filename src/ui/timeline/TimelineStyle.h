#pragma once
// What the timeline's views share of look: the desktop's named colours as the timeline uses
// them, fonts sized in points of the screen (device-independent pixels, as the drawings are),
// and the lanes' frame (a faint background with the lane's name at the left, mid-height).
// Thread: main.

#include "ui/overlays/OverlayColors.h"

#include <QFont>
#include <QPalette>
#include <QRectF>

class QPainter;

namespace qv::ui::timelineStyle {

using OverlayColors::blue;
using OverlayColors::orange;
using OverlayColors::purple;
using OverlayColors::red;
using OverlayColors::withOpacity;

inline QColor green()
{
    return QColor(52, 199, 89);
}

// The font of the application at `size` device-independent pixels.
QFont font(int size, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(int size, QFont::Weight weight = QFont::Normal);

// The control background (the palette's base) at `opacity`.
QColor controlBackground(const QPalette& palette, double opacity = 1.0);
// The secondary and tertiary label colours.
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);

// The colour a fill of `top` leaves where the picture was `bottom`, as the raster engine blends
// it: a translucent fill over a plain ground drawn as the colour it makes instead, which the
// engine fills at once rather than blending row by row.
QColor blendedOver(const QColor& top, const QColor& bottom);

// A lane's background and name on the control background; the items go on top. The name is
// drawn once into a picture and copied after, where the lane stands on whole device pixels.
void paintLaneFrame(
    QPainter& painter, const QRectF& lane, const QString& name, const QPalette& palette);

} // namespace qv::ui::timelineStyle

#pragma once
// Draws a background of the trimmer: the preview's canvas as the export makes it (its gradient,
// solid colour or black, BackgroundImage), or the user's picture filling the rectangle; and a
// gradient swatch (its angle the direction from the first colour to the last, 0 pointing up,
// growing clockwise, between points on the circle inside the swatch).
// Thread: main.

#include "model/BackgroundSettings.h"
#include "model/GradientSettings.h"

#include <QPointF>
#include <QRectF>

class QPainter;

namespace qv::ui {

class BackgroundImageCache;

namespace backgroundPainter {

// The gradient's start and end in unit coordinates of its rectangle (x right, y down).
std::pair<QPointF, QPointF> gradientLine(double angleDegrees);
void paintGradient(QPainter& painter, const QRectF& rect, const GradientSettings& gradient);
// The canvas of `rect`'s size, its pixels the painter's. `images` decodes pictures; without
// it, or while a picture decodes, pictures draw black.
void paint(QPainter& painter, const QRectF& rect, const BackgroundSettings& settings,
    BackgroundImageCache* images);

} // namespace backgroundPainter
} // namespace qv::ui

#pragma once
// Draws a background of the trimmer's preview: a linear gradient (its angle the direction from
// the first colour to the last, 0 pointing up, growing clockwise), a solid colour, or the user's
// picture filling the rectangle; black when the chosen kind has nothing to draw.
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
// `images` decodes pictures; without it, or while a picture decodes, pictures draw black.
void paint(QPainter& painter, const QRectF& rect, const BackgroundSettings& settings,
    BackgroundImageCache* images);

} // namespace backgroundPainter
} // namespace qv::ui

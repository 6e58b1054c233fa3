#pragma once
// Finds the arrow's tip, to a fraction of a pixel, in a picture of the cursor drawn on black
// (where its black shadow vanishes). Across an edge of the arrow the picture shows, from the
// outside in: black background, the white rim, the black line, the white fill from the path on.
// The brightness summed over a window across the edge is the rim's width plus the fill's share
// of the window, so the path's place follows from the sum; antialiasing and sub-pixel moves
// keep such sums exact.

#include <QImage>
#include <QPointF>

#include <cmath>

namespace qv::test {

// The tip from the vertical left edge `down` pixels below it and the 45° upper edge `across`
// pixels right of it; `rim` is the rim's visible width, `reach` the window on each side.
inline QPointF measuredTip(
    const QImage& image, QPointF expected, double down, double across, double rim, int reach)
{
    const int row = static_cast<int>(expected.y() + down);
    const int left = static_cast<int>(std::floor(expected.x())) - reach;
    const int right = static_cast<int>(std::floor(expected.x())) + reach;
    double sum = 0;
    for (int i = left; i < right; ++i)
        sum += qGreen(image.pixel(i, row)) / 255.0;
    const double x = right + rim - sum;

    // The upper edge crosses the column's centre line at tip.y + (column + 0.5 − tip.x); its
    // rim is √2 times as tall as wide.
    const int column = static_cast<int>(x + across);
    const double guess = expected.y() + column + 0.5 - x;
    const int top = static_cast<int>(std::floor(guess)) - reach;
    const int bottom = static_cast<int>(std::floor(guess)) + reach;
    sum = 0;
    for (int i = top; i < bottom; ++i)
        sum += qGreen(image.pixel(column, i)) / 255.0;
    const double crossing = bottom + rim * std::sqrt(2.0) - sum;
    return { x, crossing - (column + 0.5 - x) };
}

} // namespace qv::test

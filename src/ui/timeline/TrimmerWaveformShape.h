#pragma once
// The recording's waveform as one path of vertical bars: one bar per sample whose time lies in
// the visible window (window ends included), centred on the rectangle's mid line, as long as the
// sample × the rectangle's height. The samples are evenly spaced from 0 to the duration.
// A plain value: any thread.

#include "ui/timeline/TimelineViewport.h"

#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <span>

class QColor;
class QImage;

namespace qv::ui {

struct TrimmerWaveformShape {
    std::span<const float> samples;
    double duration = 0;
    TimelineViewport viewport;

    // In the rectangle's own space: x from 0, the mid line at half its height.
    QPainterPath path(const QRectF& rect) const;

    // The pixels the raster engine gives the path in `rect` stroked with a one-point pen of
    // `color` (square caps; each bar blended on its own, so the colour builds up where bars
    // overlap), made straight into a picture: stroking hundreds of bars costs the engine a fill,
    // and at 2 device pixels a point a hand-over to its thread pool, for each. The picture has
    // `devicePixelRatio` and stands at the origin of the space `rect` lies in, wide enough for
    // the rectangle's right edge and high enough for its bottom edge and the bars' caps.
    QImage picture(const QRectF& rect, double devicePixelRatio, const QColor& color) const;

private:
    // Each bar with a length, in the rectangle's own space.
    void forEachBar(const QRectF& rect,
        const std::function<void(double x, double top, double bottom)>& bar) const;
};

} // namespace qv::ui

#pragma once
// The recording's waveform as one path of vertical bars: one bar per sample whose time lies in
// the visible window (window ends included), centred on the rectangle's mid line, as long as the
// sample × the rectangle's height. The samples are evenly spaced from 0 to the duration.
// A plain value: any thread.

#include "ui/timeline/TimelineViewport.h"

#include <QPainterPath>
#include <QRectF>

#include <span>

namespace qv::ui {

struct TrimmerWaveformShape {
    std::span<const float> samples;
    double duration = 0;
    TimelineViewport viewport;

    // In the rectangle's own space: x from 0, the mid line at half its height.
    QPainterPath path(const QRectF& rect) const;
};

} // namespace qv::ui

#pragma once
// The dot of a recorded zoom event or a zoom keyframe on the timeline: 14 points, blue (solid
// when selected, at 0.7 otherwise) with a white ring and a small shadow.
// Thread: main.

#include <QPointF>

class QPainter;

namespace qv::ui {

struct TrimmerZoomEventMarker {
    static constexpr double kSize = 14;

    // The dot centred on `center`.
    static void paint(QPainter& painter, QPointF center, bool isSelected);
    static bool hits(QPointF point, QPointF center);
};

} // namespace qv::ui

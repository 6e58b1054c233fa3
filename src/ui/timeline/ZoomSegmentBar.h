#pragma once
// One zoom segment on the zoom segments lane: a blue bar 20 points high, at least 20 wide, its
// level ("2.0x") above 40 points, and when selected a white outline and, above 30 points, a grip
// at each end. Parts narrower than 20 points are drawn 20 wide around their own centre.
// Thread: main.

#include "model/ZoomSegment.h"

#include <QPointF>
#include <QRectF>

class QPainter;

namespace qv::ui {

struct ZoomSegmentBar {
    static constexpr double kHeight = 20;
    static constexpr double kMinimumWidth = 20;

    // The body of a bar showing `width` points of its segment, centred on `center`.
    static QRectF body(QPointF center, double width);
    static void paint(QPainter& painter, QPointF center, const ZoomSegment& segment,
        bool isSelected, double width);
};

} // namespace qv::ui

#pragma once
// The playhead's drawing: a red handle 12 by 16 points with corners of 3 above a red line 2
// points wide down the rest of the height, both centred on the playhead's x.
// Thread: main.

#include <QRectF>

class QPainter;

namespace qv::ui {

struct TrimmerPlayheadView {
    static constexpr double kWidth = 12;
    static constexpr double kHandleHeight = 16;
    static constexpr double kLineWidth = 2;

    static QRectF handleRect(double x);
    static QRectF lineRect(double x, double height);
    // Whether `point` lies on the handle or the line (the playhead takes only those).
    static bool hits(QPointF point, double x, double height);
    static void paint(QPainter& painter, double x, double height);
};

} // namespace qv::ui

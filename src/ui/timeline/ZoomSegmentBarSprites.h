#pragma once
// Zoom segment bars at their minimum width, drawn from pictures. A window over a long recording
// shows hundreds of them, each two antialiased rounded rectangles that cost the raster engine far
// more than copying a picture (at 2 device pixels a point it hands every one to its thread
// pool). Every bar that shows at most the minimum width looks the same but for its selection and
// where it falls within a device pixel, so each such look is drawn once, by ZoomSegmentBar
// itself, at that sub-pixel offset (to 1/64 of a pixel, the raster engine's own precision) and
// copied to whole device pixels after: the same pixels as drawing the bar. Painters whose state
// a copy cannot stand for (rotation, unequal scales, opacity, another composition mode, another
// engine) get the bar drawn directly. Thread: main.

#include <QImage>
#include <QPointF>

#include <map>
#include <tuple>

class QPainter;

namespace qv {
struct ZoomSegment;
}

namespace qv::ui {

class ZoomSegmentBarSprites {
public:
    // As ZoomSegmentBar::paint for a bar showing at most ZoomSegmentBar::kMinimumWidth points.
    void paint(QPainter& painter, QPointF center, const ZoomSegment& segment, bool isSelected);

    // How many pictures were drawn (each look once, until the cache fills).
    int drawnCount() const { return m_drawnCount; }

private:
    // Device pixels a point, sub-pixel offset (x, y) in 64ths, selection, antialiasing.
    using Key = std::tuple<double, int, int, bool, bool>;
    const QImage& sprite(const Key& key, const ZoomSegment& segment);

    std::map<Key, QImage> m_sprites;
    int m_drawnCount = 0;
};

} // namespace qv::ui

#pragma once
// One lane of the timeline's static layer (zoom segments, zoom keyframes, recorded zoom events,
// camera keyframes): its frame (background and name), its items in the visible window, and the
// pointer on them. The layer draws every lane into its picture when it draws anew and hands
// each lane the pointer while a press on one of its items lasts. Positions are in the lane's own
// coordinates: x from the track's left edge, y from the lane's top.
// Thread: main.

#include "ui/timeline/TrimmerTimelineStaticView.h"

#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QPalette;

namespace qv::ui {

class TimelineLane {
public:
    explicit TimelineLane(QString name)
        : m_name(std::move(name))
    {
    }
    virtual ~TimelineLane() = default;
    TimelineLane(const TimelineLane&) = delete;
    TimelineLane& operator=(const TimelineLane&) = delete;

    const QString& name() const { return m_name; }

    // The layer draws anew with this value (kept alive by the layer until the next one) in a
    // lane of `size`: find the items to show.
    virtual void prepare(const TrimmerTimelineStaticView& view, QSizeF size) = 0;
    // Items only; the layer has drawn the frame.
    virtual void paintItems(QPainter& painter) const = 0;
    // False for a lane whose items may reach past its edges.
    virtual bool clipsItems() const { return true; }

    // True when an item takes the press; then the moves and the release come here.
    virtual bool press(QPointF) { return false; }
    virtual void move(QPointF) { }
    // `click`: the pointer stayed within the desktop's drag distance. True when the lane's own
    // drawing changed (a selection it keeps to itself).
    virtual bool release(QPointF, bool /*click*/) { return false; }
    // The press ends without a release (the grab was lost).
    virtual void cancel() { }

private:
    QString m_name;
};

} // namespace qv::ui

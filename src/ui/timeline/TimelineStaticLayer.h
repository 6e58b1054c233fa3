#pragma once
// The part of the timeline that changes only with the edited data, drawn into one picture: the
// segment row (gray, the waveform in blue, a bar per keep or cut segment), then at most one
// zoom lane (zoom segments, else zoom keyframes, else recorded zoom events) and the camera
// keyframes lane, a divider under each row. A new value is taken as it comes; the picture is
// drawn anew, when it is next needed, only if that value differs from the one drawn (or the
// colours or a lane's own highlight changed). Pointer input goes to the item under it, through
// the drawn value's callbacks.
// Thread: main.

#include "ui/timeline/TrimmerTimelineStaticView.h"

#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>

class QPainter;
class QPalette;

namespace qv::ui {

class TimelineLane;
class TrimmerZoomSegmentsTrackView;
class TrimmerZoomKeyframesTrackView;
class TrimmerZoomEventsTrackView;
class TrimmerCameraKeyframesTrackView;

class TimelineStaticLayer {
public:
    TimelineStaticLayer();
    ~TimelineStaticLayer();

    // True when `view` differs from the value last taken.
    bool setView(TrimmerTimelineStaticView view);
    // The value drawn next (the last taken).
    const TrimmerTimelineStaticView& view() const;
    // The colours changed: draw anew.
    void invalidate() { m_dirty = true; }
    // The picture, drawn anew first if needed.
    const QPixmap& picture(const QPalette& palette, qreal devicePixelRatio);
    int height() const { return view().height(); }
    // How often the picture was drawn.
    int drawCount() const { return m_drawCount; }

    // The rows, in the layer's coordinates.
    QRectF segmentRow() const;
    std::optional<QRectF> zoomRow() const;
    std::optional<QRectF> cameraRow() const;
    // Where the waveform's progress indicator stands while the waveform is being made.
    std::optional<QRectF> progressIndicator() const;

    // The keep or cut segment whose bar lies under `point`.
    std::optional<Uuid> segmentAt(QPointF point);
    // Pointer: press returns true when an item takes it; release reports a click when the
    // pointer stayed within the desktop's drag distance. A release that changed a lane's own
    // highlight draws the picture anew.
    bool press(QPointF point);
    void move(QPointF point);
    void release(QPointF point, bool click);
    void cancel();

    TrimmerZoomSegmentsTrackView& zoomSegmentsLane() { return *m_zoomSegments; }
    TrimmerZoomEventsTrackView& zoomEventsLane() { return *m_zoomEvents; }
    TrimmerCameraKeyframesTrackView& cameraLane() { return *m_camera; }

private:
    // Brings the drawn value and the lanes up to the last value taken.
    void prepare();
    void draw(QPainter& painter, const QPalette& palette);
    TimelineLane* zoomLane() const;

    // The value taken last, until the lanes are prepared with it.
    std::optional<TrimmerTimelineStaticView> m_pending;
    TrimmerTimelineStaticView m_drawn;
    bool m_dirty = true;
    int m_drawCount = 0;
    QPixmap m_picture;

    std::unique_ptr<TrimmerZoomSegmentsTrackView> m_zoomSegments;
    std::unique_ptr<TrimmerZoomKeyframesTrackView> m_zoomKeyframes;
    std::unique_ptr<TrimmerZoomEventsTrackView> m_zoomEvents;
    std::unique_ptr<TrimmerCameraKeyframesTrackView> m_camera;

    // The press: on a segment bar, on a lane's item, or nothing.
    std::optional<Uuid> m_pressedSegment;
    TimelineLane* m_pressedLane = nullptr;
    QPointF m_laneOrigin;
};

} // namespace qv::ui

#pragma once
// The zoom keyframes lane: a dot per keyframe inside the visible window, its bottom on the
// lane's bottom. A click on a dot selects its keyframe in the window; keyframes are not moved
// here.
// Thread: main.

#include "ui/timeline/TimelineMarkerLane.h"

namespace qv::ui {

class TrimmerZoomKeyframesTrackView : public TimelineMarkerLane {
public:
    TrimmerZoomKeyframesTrackView();

protected:
    std::size_t count(const TrimmerTimelineStaticView& view) const override;
    double timeOf(const TrimmerTimelineStaticView& view, std::size_t index) const override;
    Uuid idOf(const TrimmerTimelineStaticView& view, std::size_t index) const override;
    bool hits(QPointF point, QPointF center) const override;
    void paintMarker(QPainter& painter, QPointF center, bool isSelected) const override;
    bool isSelected(const Uuid& id) const override;
    bool clicked(const Uuid& id) override;
};

} // namespace qv::ui

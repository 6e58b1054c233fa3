#pragma once
// The camera keyframes lane: a square badge with a camera symbol per keyframe inside the visible
// window, centred on its time and on the lane's middle, reaching past the lane's ends rather
// than being cut. A click highlights a badge (solid purple, white symbol); the lane keeps that
// highlight to itself and tells nobody.
// Thread: main.

#include "ui/timeline/TimelineMarkerLane.h"

#include <QPixmap>

#include <optional>

namespace qv::ui {

class TrimmerCameraKeyframesTrackView : public TimelineMarkerLane {
public:
    static constexpr double kBadge = 24;

    TrimmerCameraKeyframesTrackView();

    bool clipsItems() const override { return false; }
    const std::optional<Uuid>& selectedKeyframeId() const { return m_selectedKeyframeId; }
    void reset() { m_selectedKeyframeId.reset(); }

protected:
    std::size_t count(const TrimmerTimelineStaticView& view) const override;
    double timeOf(const TrimmerTimelineStaticView& view, std::size_t index) const override;
    Uuid idOf(const TrimmerTimelineStaticView& view, std::size_t index) const override;
    double markerY(double laneHeight) const override { return laneHeight / 2; }
    bool hits(QPointF point, QPointF center) const override;
    void paintMarker(QPainter& painter, QPointF center, bool isSelected) const override;
    bool isSelected(const Uuid& id) const override { return m_selectedKeyframeId == id; }
    bool clicked(const Uuid& id) override;

private:
    std::optional<Uuid> m_selectedKeyframeId;
    // The symbol, white and purple, drawn once.
    mutable QPixmap m_white, m_purple;
};

} // namespace qv::ui

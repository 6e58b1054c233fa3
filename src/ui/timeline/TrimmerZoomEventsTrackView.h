#pragma once
// The recorded zoom events lane: a dot per event inside the visible window, its bottom on the
// lane's bottom. A click highlights a dot; the lane keeps that highlight to itself (it survives
// new events and a moved window while the lane shows) and tells nobody.
// Thread: main.

#include "ui/timeline/TimelineMarkerLane.h"

#include <optional>

namespace qv::ui {

class TrimmerZoomEventsTrackView : public TimelineMarkerLane {
public:
    TrimmerZoomEventsTrackView();

    const std::optional<Uuid>& selectedEventId() const { return m_selectedEventId; }
    // Forgets the highlight (the lane left the layer).
    void reset() { m_selectedEventId.reset(); }

protected:
    std::size_t count(const TrimmerTimelineStaticView& view) const override;
    double timeOf(const TrimmerTimelineStaticView& view, std::size_t index) const override;
    Uuid idOf(const TrimmerTimelineStaticView& view, std::size_t index) const override;
    bool hits(QPointF point, QPointF center) const override;
    void paintMarker(QPainter& painter, QPointF center, bool isSelected) const override;
    bool isSelected(const Uuid& id) const override { return m_selectedEventId == id; }
    bool clicked(const Uuid& id) override;

private:
    std::optional<Uuid> m_selectedEventId;
};

} // namespace qv::ui

#pragma once
// A lane of markers at points in time (zoom keyframes, recorded zoom events, camera keyframes):
// a marker for each item inside the visible window, ends included, drawn in the list's order
// (later ones on top, taking the click). What a marker looks like, where it stands across the
// lane and what a click does is the lane's own.
// Thread: main.

#include "model/Uuid.h"
#include "ui/timeline/TimelineItemIndex.h"
#include "ui/timeline/TimelineLane.h"

#include <optional>
#include <vector>

namespace qv::ui {

class TimelineMarkerLane : public TimelineLane {
public:
    using TimelineLane::TimelineLane;

    void prepare(const TrimmerTimelineStaticView& view, QSizeF size) override;
    void paintItems(QPainter& painter) const override;
    bool press(QPointF point) override;
    bool release(QPointF point, bool click) override;
    void cancel() override { m_pressed.reset(); }

    // Positions in the list of the items shown, and where the marker of one stands.
    const std::vector<std::size_t>& shown() const { return m_shown; }
    QPointF markerCenter(std::size_t index) const;

protected:
    virtual std::size_t count(const TrimmerTimelineStaticView& view) const = 0;
    virtual double timeOf(const TrimmerTimelineStaticView& view, std::size_t index) const = 0;
    virtual Uuid idOf(const TrimmerTimelineStaticView& view, std::size_t index) const = 0;
    // Across the lane: the default puts the marker's bottom on the lane's bottom.
    virtual double markerY(double laneHeight) const;
    virtual bool hits(QPointF point, QPointF center) const = 0;
    virtual void paintMarker(QPainter& painter, QPointF center, bool isSelected) const = 0;
    virtual bool isSelected(const Uuid& id) const = 0;
    // A click on a marker; true when the lane's own drawing changed.
    virtual bool clicked(const Uuid& id) = 0;

    const TrimmerTimelineStaticView* view() const { return m_view; }

private:
    const TrimmerTimelineStaticView* m_view = nullptr;
    QSizeF m_size;
    TimelineItemIndex m_index;
    std::vector<std::size_t> m_shown;
    std::optional<Uuid> m_pressed;
};

} // namespace qv::ui

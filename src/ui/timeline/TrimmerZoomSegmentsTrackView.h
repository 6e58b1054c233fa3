#pragma once
// The zoom segments lane: a bar per segment that reaches into the visible window. A click on a
// bar selects its segment; a drag (from 1 point of movement) moves the segment, or its start or
// end when it began within 10 points of that end of the visible part (the start winning where
// the zones overlap). Every change of the drag reports the segment's time at the drag's start
// plus the pointer's travel in seconds (≥ 0 for a start, ≤ the duration for an end); the model
// applies every other limit. A drag never selects and ends with the release or a lost grab.
// Thread: main.

#include "model/Uuid.h"
#include "ui/timeline/TimelineItemIndex.h"
#include "ui/timeline/TimelineLane.h"
#include "ui/timeline/ZoomSegmentBarSprites.h"

#include <optional>
#include <vector>

namespace qv::ui {

class TrimmerZoomSegmentsTrackView : public TimelineLane {
public:
    enum class DragType { none, move, resizeStart, resizeEnd };
    static constexpr double kEdgeZone = 10;

    TrimmerZoomSegmentsTrackView();

    void prepare(const TrimmerTimelineStaticView& view, QSizeF size) override;
    void paintItems(QPainter& painter) const override;
    bool press(QPointF point) override;
    void move(QPointF point) override;
    bool release(QPointF point, bool click) override;
    void cancel() override;

    DragType dragType() const { return m_dragType; }
    const std::optional<Uuid>& draggedSegmentId() const { return m_draggedSegmentId; }

    struct Shown {
        std::size_t index;
        TimelineViewport::Span span;
    };
    const std::vector<Shown>& shown() const { return m_shown; }

private:
    const TrimmerTimelineStaticView* m_view = nullptr;
    QSizeF m_size;
    TimelineItemIndex m_index;
    std::vector<Shown> m_shown;
    // Bars at their minimum width, the many a wide window shows.
    mutable ZoomSegmentBarSprites m_sprites;

    // The press on a bar, until its release.
    std::optional<Uuid> m_pressedId;
    TimelineViewport::Span m_pressedSpan;
    QPointF m_pressPoint;

    std::optional<Uuid> m_draggedSegmentId;
    DragType m_dragType = DragType::none;
    double m_dragStartX = 0;
    double m_originalStartTime = 0;
    double m_originalEndTime = 0;
};

} // namespace qv::ui

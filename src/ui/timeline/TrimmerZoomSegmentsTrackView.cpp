/*
 * Lays out the zoom segments that reach into the visible window, paints them as bars and turns
 * pointer input into selections and time edits. prepare() must come first: it stores the view and
 * fills the list of bars that painting and pressing share. A press remembers a bar, a move turns
 * it into a drag, and a release or cancel clears both. Segments are never changed here; new times
 * go out through the view's callbacks.
 */
#include "ui/timeline/TrimmerZoomSegmentsTrackView.h"

#include "ui/timeline/ZoomSegmentBar.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>

namespace qv::ui {

TrimmerZoomSegmentsTrackView::TrimmerZoomSegmentsTrackView()
    : TimelineLane(QStringLiteral("Zoom Segments"))
{
}

void TrimmerZoomSegmentsTrackView::prepare(const TrimmerTimelineStaticView& view, QSizeF size)
{
    // Only the pointer is kept, so the view must outlive its use here, until the next prepare()
    // replaces it.
    m_view = &view;
    m_size = size;
    const auto& segments = view.zoomSegments;
    m_index.buildSpans(
        segments.size(), [&](std::size_t i) { return segments[i].startTime; },
        [&](std::size_t i) { return segments[i].endTime; });
    m_shown.clear();
    const TimelineViewport& v = view.viewport;
    // Each entry keeps the segment's index into this view's list, so the shown bars and the view
    // must be replaced together.
    for (const std::size_t i : m_index.spansOverlapping(v.visibleStart, v.visibleEnd)) {
        if (const auto span
            = v.visibleIntersection(segments[i].startTime, segments[i].endTime, size.width()))
            m_shown.push_back({ i, *span });
    }
}

void TrimmerZoomSegmentsTrackView::paintItems(QPainter& painter) const
{
    if (!m_view)
        return;
    const double mid = m_size.height() / 2;
    for (const Shown& s : m_shown) {
        const ZoomSegment& segment = m_view->zoomSegments[s.index];
        // The centre is that of the visible part: a segment cut off by the window's edge is drawn
        // as a shorter bar around the middle of what shows.
        const QPointF center(s.span.x + s.span.width / 2, mid);
        const bool isSelected = m_view->selectedZoomSegmentId == segment.id;
        if (s.span.width <= ZoomSegmentBar::kMinimumWidth)
            m_sprites.paint(painter, center, segment, isSelected);
        else
            ZoomSegmentBar::paint(painter, center, segment, isSelected, s.span.width);
    }
}

bool TrimmerZoomSegmentsTrackView::press(QPointF point)
{
    if (!m_view)
        return false;
    const double mid = m_size.height() / 2;
    // Later bars lie on top.
    for (auto it = m_shown.rbegin(); it != m_shown.rend(); ++it) {
        const QPointF center(it->span.x + it->span.width / 2, mid);
        if (!ZoomSegmentBar::body(center, it->span.width).contains(point))
            continue;
        // The id is kept rather than the index, because a prepare() during the press may rebuild
        // the lists. The span is kept too, as the edge zones are judged by the bar as it was
        // pressed.
        m_pressedId = m_view->zoomSegments[it->index].id;
        m_pressedSpan = it->span;
        m_pressPoint = point;
        return true;
    }
    return false;
}

void TrimmerZoomSegmentsTrackView::move(QPointF point)
{
    if (!m_view || !m_pressedId)
        return;
    // The kind of drag and the original times are settled once, at the first move of at least 1
    // point; later moves only recompute the travel.
    if (!m_draggedSegmentId) {
        if (QLineF(point, m_pressPoint).length() < 1)
            return;
        const auto& segments = m_view->zoomSegments;
        const auto it = std::find_if(segments.begin(), segments.end(),
            [&](const ZoomSegment& s) { return s.id == *m_pressedId; });
        if (it == segments.end())
            return;
        m_draggedSegmentId = it->id;
        m_dragStartX = m_pressPoint.x();
        m_originalStartTime = it->startTime;
        m_originalEndTime = it->endTime;
        const double sx = m_dragStartX, x = m_pressedSpan.x, w = m_pressedSpan.width;
        // On a narrow bar the zones overlap and the start is tested first: with x = 100 and w =
        // 15, a press at 107 is below 110 and above 105, and resizes the start.
        if (sx < x + kEdgeZone)
            m_dragType = DragType::resizeStart;
        else if (sx > x + w - kEdgeZone)
            m_dragType = DragType::resizeEnd;
        else
            m_dragType = DragType::move;
    }
    // Travel is measured from the press, not from the last move, so edits applied in between do
    // not add up. In a lane 500 points wide showing 20 seconds, 50 points to the right give 2
    // seconds. The floor of 1 avoids dividing by a zero width.
    const double delta = (point.x() - m_dragStartX) / std::max(1.0, m_size.width())
        * m_view->viewport.visibleDuration();
    const Uuid id = *m_draggedSegmentId;
    switch (m_dragType) {
    case DragType::move:
        if (m_view->onMoveZoomSegment)
            m_view->onMoveZoomSegment(id, std::max(0.0, m_originalStartTime + delta));
        break;
    case DragType::resizeStart:
        if (m_view->onResizeZoomSegmentStart)
            m_view->onResizeZoomSegmentStart(id, std::max(0.0, m_originalStartTime + delta));
        break;
    case DragType::resizeEnd:
        if (m_view->onResizeZoomSegmentEnd)
            m_view->onResizeZoomSegmentEnd(
                id, std::min(m_view->totalDuration, m_originalEndTime + delta));
        break;
    case DragType::none:
        break;
    }
}

bool TrimmerZoomSegmentsTrackView::release(QPointF, bool)
{
    const bool dragged = m_draggedSegmentId.has_value();
    const std::optional<Uuid> pressed = m_pressedId;
    // Clears the press before the callback runs, hence the two copies taken above.
    cancel();
    // A press that never moved a point is a click: it selects.
    if (!dragged && pressed && m_view && m_view->onSelectZoomSegment)
        m_view->onSelectZoomSegment(*pressed);
    return false;
}

void TrimmerZoomSegmentsTrackView::cancel()
{
    m_pressedId.reset();
    m_draggedSegmentId.reset();
    m_dragType = DragType::none;
}

} // namespace qv::ui

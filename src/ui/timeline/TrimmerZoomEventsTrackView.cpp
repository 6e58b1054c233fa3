/*
 * Supplies a marker lane with the zoom events' times and ids by index, and leaves drawing and hit
 * testing to the shared dot. The highlighted id is the lane's own state, so a click is settled
 * here without calling into the view.
 */
#include "ui/timeline/TrimmerZoomEventsTrackView.h"

#include "ui/timeline/TrimmerZoomEventMarker.h"

namespace qv::ui {

TrimmerZoomEventsTrackView::TrimmerZoomEventsTrackView()
    : TimelineMarkerLane(QStringLiteral("Zoom Events"))
{
}

std::size_t TrimmerZoomEventsTrackView::count(const TrimmerTimelineStaticView& view) const
{
    return view.zoomEvents.size();
}

double TrimmerZoomEventsTrackView::timeOf(
    const TrimmerTimelineStaticView& view, std::size_t index) const
{
    return view.zoomEvents[index].timestamp;
}

Uuid TrimmerZoomEventsTrackView::idOf(
    const TrimmerTimelineStaticView& view, std::size_t index) const
{
    return view.zoomEvents[index].id;
}

bool TrimmerZoomEventsTrackView::hits(QPointF point, QPointF center) const
{
    return TrimmerZoomEventMarker::hits(point, center);
}

void TrimmerZoomEventsTrackView::paintMarker(
    QPainter& painter, QPointF center, bool isSelected) const
{
    TrimmerZoomEventMarker::paint(painter, center, isSelected);
}

bool TrimmerZoomEventsTrackView::clicked(const Uuid& id)
{
    // A second click on the highlighted dot changes nothing and gives false; true means the
    // highlight moved.
    if (m_selectedEventId == id)
        return false;
    m_selectedEventId = id;
    return true;
}

} // namespace qv::ui

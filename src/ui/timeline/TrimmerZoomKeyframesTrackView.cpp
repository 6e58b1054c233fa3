/*
 * Supplies a marker lane with the zoom keyframes' times and ids by index, drawn and hit-tested as
 * the same dot as recorded zoom events. It stores no selection: clicks go out through the view's
 * callback and the selected id is read back from the view.
 */
#include "ui/timeline/TrimmerZoomKeyframesTrackView.h"

#include "ui/timeline/TrimmerZoomEventMarker.h"

namespace qv::ui {

TrimmerZoomKeyframesTrackView::TrimmerZoomKeyframesTrackView()
    : TimelineMarkerLane(QStringLiteral("Zoom Keyframes"))
{
}

std::size_t TrimmerZoomKeyframesTrackView::count(const TrimmerTimelineStaticView& view) const
{
    return view.zoomKeyframes.size();
}

double TrimmerZoomKeyframesTrackView::timeOf(
    const TrimmerTimelineStaticView& view, std::size_t index) const
{
    return view.zoomKeyframes[index].time;
}

Uuid TrimmerZoomKeyframesTrackView::idOf(
    const TrimmerTimelineStaticView& view, std::size_t index) const
{
    return view.zoomKeyframes[index].id;
}

bool TrimmerZoomKeyframesTrackView::hits(QPointF point, QPointF center) const
{
    return TrimmerZoomEventMarker::hits(point, center);
}

void TrimmerZoomKeyframesTrackView::paintMarker(
    QPainter& painter, QPointF center, bool isSelected) const
{
    TrimmerZoomEventMarker::paint(painter, center, isSelected);
}

bool TrimmerZoomKeyframesTrackView::isSelected(const Uuid& id) const
{
    // Compared afresh on each call, so a dot looks selected only once the view carries its id.
    return view()->selectedZoomKeyframeId == id;
}

bool TrimmerZoomKeyframesTrackView::clicked(const Uuid& id)
{
    // The selection comes back with the layer's next value.
    if (view()->onSelectZoomKeyframe)
        view()->onSelectZoomKeyframe(id);
    // Nothing held by the lane itself has changed, even when the callback ran.
    return false;
}

} // namespace qv::ui

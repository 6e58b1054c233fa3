/*
 * Shows one marker per list item in the visible window and turns a press and release on it into a
 * click. prepare() must come first: it stores the view and the positions found, which painting and
 * hit-testing both use. Until then nothing is drawn and no press is taken.
 */
#include "ui/timeline/TimelineMarkerLane.h"

#include "ui/timeline/TrimmerZoomEventMarker.h"

namespace qv::ui {

void TimelineMarkerLane::prepare(const TrimmerTimelineStaticView& view, QSizeF size)
{
    m_view = &view;
    m_size = size;
    m_index.buildPoints(count(view), [&](std::size_t i) { return timeOf(view, i); });
    m_shown = m_index.pointsWithin(view.viewport.visibleStart, view.viewport.visibleEnd);
}

double TimelineMarkerLane::markerY(double laneHeight) const
{
    return laneHeight - TrimmerZoomEventMarker::kSize / 2;
}

QPointF TimelineMarkerLane::markerCenter(std::size_t index) const
{
    return { m_view->viewport.timeToX(timeOf(*m_view, index), m_size.width()),
        markerY(m_size.height()) };
}

void TimelineMarkerLane::paintItems(QPainter& painter) const
{
    if (!m_view)
        return;
    for (const std::size_t i : m_shown)
        paintMarker(painter, markerCenter(i), isSelected(idOf(*m_view, i)));
}

bool TimelineMarkerLane::press(QPointF point)
{
    if (!m_view)
        return false;
    // Backwards, so the marker painted last, on top, is tried first.
    for (auto it = m_shown.rbegin(); it != m_shown.rend(); ++it) {
        if (hits(point, markerCenter(*it))) {
            // The id is kept, not the position, which may mean another item after a prepare()
            // during the press.
            m_pressed = idOf(*m_view, *it);
            return true;
        }
    }
    return false;
}

bool TimelineMarkerLane::release(QPointF, bool click)
{
    const auto pressed = m_pressed;
    m_pressed.reset();
    return click && pressed && clicked(*pressed);
}

} // namespace qv::ui

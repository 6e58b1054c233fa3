// Zoom segment editing: every edit ends by copying the list into the metadata and dropping the
// preview's cache with its camera state.

#include "editing/TrimmerText.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"

#include <algorithm>
#include <cmath>

namespace qv {

using platform::consoleLine;

// Yields 0 when there is no player, no current item, or a duration that is invalid, infinite or
// not positive. The edits below read 0 as no upper bound, so a segment is not squeezed to nothing
// before the length is known.
double VideoTrimmerViewModel::boundingDuration() const
{
    auto p = player();
    if (!p || !p->currentItem())
        return 0;
    const platform::MediaTime d = p->currentItem()->duration();
    const double seconds = d.isValid() ? d.seconds() : 0;
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// Segments with equal starts keep their order in the list. The sort works on a copy and hands it
// to setZoomSegments, as the edits do, so the member is not reordered behind the setter.
void VideoTrimmerViewModel::sortZoomSegments()
{
    std::vector<ZoomSegment> list = m_zoomSegments;
    std::stable_sort(list.begin(), list.end(),
        [](const ZoomSegment& a, const ZoomSegment& b) { return a.startTime < b.startTime; });
    setZoomSegments(std::move(list));
}

// Fits the new segment to the video, takes its focus from the cursor at the fitted start, then
// stores, sorts and publishes the list.
void VideoTrimmerViewModel::addZoomSegment(double time, double duration, double zoomLevel)
{
    const double start = std::max(0.0, time);
    double end = start + duration;
    const double d = boundingDuration();
    if (d > 0 && end > d)
        end = d;
    // Runs after the cut at the video's end, so the minimum length has the last word on where the
    // segment ends.
    if (end - start < ZoomSegment::kMinimumDuration)
        end = start + ZoomSegment::kMinimumDuration;
    // Stays an empty span without metadata; the lookup then has no samples to draw on, and focus
    // is an optional for that reason.
    std::span<const CursorPosition> samples;
    if (m_metadata)
        samples = m_metadata->cursorPositions;
    const std::optional<platform::Point> focus = cursorPosition(start, samples);
    std::vector<ZoomSegment> list = m_zoomSegments;
    list.emplace_back(start, end, zoomLevel, 0.8, 0.8, EasingFunction::easeInOut,
        ZoomSegment::kDefaultPanSmoothing, ZoomSegment::kDefaultDeadZone, ZoomSegmentMode::manual,
        focus, true);
    setZoomSegments(std::move(list));
    sortZoomSegments();
    syncMetadataZoomSegments();
    invalidateZoomSegmentCache();
    consoleLine("🔍 Added zoom segment: " + trimmerText::twoDecimals(start) + "s - "
        + trimmerText::twoDecimals(end) + "s @ " + platform::shortestDecimal(zoomLevel) + "x");
}

// Replaces the segment that has the same id, after bringing its values into range. An unknown id
// returns before anything is written, synced or invalidated.
void VideoTrimmerViewModel::updateZoomSegment(const ZoomSegment& segment)
{
    auto it = std::find_if(m_zoomSegments.begin(), m_zoomSegments.end(),
        [&](const ZoomSegment& s) { return s.id == segment.id; });
    if (it == m_zoomSegments.end())
        return;
    ZoomSegment copy = segment;
    // Out-of-range values are held to the nearest limit and not refused: a zoom of 5 becomes 3,
    // and an ease of 0 becomes 0.05.
    copy.zoomLevel = std::max(1.0, std::min(3.0, copy.zoomLevel));
    copy.easeIn = std::max(0.05, std::min(2.0, copy.easeIn));
    copy.easeOut = std::max(0.05, std::min(2.0, copy.easeOut));
    // A segment that is too short grows at its end; the start stays where the caller put it.
    if (copy.endTime - copy.startTime < ZoomSegment::kMinimumDuration)
        copy.endTime = copy.startTime + ZoomSegment::kMinimumDuration;
    std::vector<ZoomSegment> list = m_zoomSegments;
    list[static_cast<size_t>(it - m_zoomSegments.begin())] = copy;
    setZoomSegments(std::move(list));
    sortZoomSegments();
    syncMetadataZoomSegments();
    invalidateZoomSegmentCache();
}

// Removal keeps the remaining segments in order, so this edit needs no sort.
void VideoTrimmerViewModel::deleteZoomSegment(const Uuid& id)
{
    std::vector<ZoomSegment> list = m_zoomSegments;
    std::erase_if(list, [&](const ZoomSegment& s) { return s.id == id; });
    setZoomSegments(std::move(list)); // written even when nothing matched
    syncMetadataZoomSegments();
    invalidateZoomSegmentCache();
}

// Shifts a segment and keeps its length where the video has room. With a 10 s video and a 3 s
// segment, moving to 9 would end at 12, so it lands on 7 to 10. A segment longer than the video
// ends up covering 0 to the duration.
void VideoTrimmerViewModel::moveSegment(const Uuid& id, double time)
{
    auto it = std::find_if(m_zoomSegments.begin(), m_zoomSegments.end(),
        [&](const ZoomSegment& s) { return s.id == id; });
    if (it == m_zoomSegments.end())
        return;
    // Index and length are taken as plain values here because the iterator points into
    // m_zoomSegments, which the setter calls below replace.
    const auto index = static_cast<size_t>(it - m_zoomSegments.begin());
    const double length = it->duration();
    double start = std::max(0.0, time);
    double end = start + length;
    const double d = boundingDuration();
    if (d > 0 && end > d) {
        end = d;
        start = std::max(0.0, d - length);
    }
    std::vector<ZoomSegment> list = m_zoomSegments;
    // The setter gets two lists in turn: one with the new start and the old end, then one with
    // both. The first call passes the list without std::move because it is written again
    // afterwards.
    list[index].startTime = start;
    setZoomSegments(list);
    list[index].endTime = end;
    setZoomSegments(std::move(list));
    sortZoomSegments();
    syncMetadataZoomSegments();
    invalidateZoomSegmentCache();
}

void VideoTrimmerViewModel::resizeSegmentStart(const Uuid& id, double time)
{
    auto it = std::find_if(m_zoomSegments.begin(), m_zoomSegments.end(),
        [&](const ZoomSegment& s) { return s.id == id; });
    if (it == m_zoomSegments.end())
        return;
    std::vector<ZoomSegment> list = m_zoomSegments;
    ZoomSegment& s = list[static_cast<size_t>(it - m_zoomSegments.begin())];
    // The end stays fixed, and the start stops one minimum length before it. Since the start can
    // pass that of a neighbour, the list is sorted again below.
    s.startTime = std::min(std::max(0.0, time), s.endTime - ZoomSegment::kMinimumDuration);
    setZoomSegments(std::move(list));
    sortZoomSegments();
    syncMetadataZoomSegments();
    invalidateZoomSegmentCache();
}

void VideoTrimmerViewModel::resizeSegmentEnd(const Uuid& id, double time)
{
    auto it = std::find_if(m_zoomSegments.begin(), m_zoomSegments.end(),
        [&](const ZoomSegment& s) { return s.id == id; });
    if (it == m_zoomSegments.end())
        return;
    std::vector<ZoomSegment> list = m_zoomSegments;
    ZoomSegment& s = list[static_cast<size_t>(it - m_zoomSegments.begin())];
    double end = time;
    if (const double d = boundingDuration(); d > 0)
        end = std::min(time, d);
    // Applied after the limit at the video's end, so the minimum length takes priority. The list
    // is ordered by start alone, so changing an end calls for no sort.
    s.endTime = std::max(end, s.startTime + ZoomSegment::kMinimumDuration);
    setZoomSegments(std::move(list));
    syncMetadataZoomSegments();
    invalidateZoomSegmentCache();
}

// Does nothing without metadata. Edits that can change the order call it after sorting, so the
// metadata receives the list in start order. One signal goes out before the write and the other
// after it, so listeners to the second find the new list in place.
void VideoTrimmerViewModel::syncMetadataZoomSegments()
{
    if (!m_metadata)
        return;
    emit objectWillChange();
    m_metadata->zoomSegments = m_zoomSegments;
    emit metadataChanged();
}

void VideoTrimmerViewModel::invalidateZoomSegmentCache()
{
    m_previewZoom.invalidate();
}

} // namespace qv

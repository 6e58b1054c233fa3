/*
 * Works out which rows a snapshot of the timeline shows, how high they are together, and whether
 * two snapshots would draw alike. The timeline fills a new one at each evaluation and reads its
 * height before handing it on.
 */
#include "ui/timeline/TrimmerTimelineStaticView.h"

namespace qv::ui {

TrimmerTimelineStaticView::ZoomRow TrimmerTimelineStaticView::zoomRow() const
{
    if (!zoomSegments.empty())
        return ZoomRow::segments;
    if (!zoomKeyframes.empty())
        return ZoomRow::keyframes;
    if (!zoomEvents.empty())
        return ZoomRow::events;
    return ZoomRow::none;
}

// Zoom segments with a camera row give 81 + 61 + 41 = 183; no optional rows give 81.
int TrimmerTimelineStaticView::height() const
{
    int h = kSegmentRowHeight + kDivider;
    switch (zoomRow()) {
    case ZoomRow::segments:
    case ZoomRow::keyframes:
        h += kZoomRowHeight + kDivider;
        break;
    case ZoomRow::events:
        h += kZoomEventsRowHeight + kDivider;
        break;
    case ZoomRow::none:
        break;
    }
    if (showsCameraRow())
        h += kCameraRowHeight + kDivider;
    return h;
}

// A new drawn field must be added here, or its changes go unseen. Signatures must be recomputed
// whenever their vectors are filled.
bool TrimmerTimelineStaticView::operator==(const TrimmerTimelineStaticView& other) const
{
    return waveformSamples == other.waveformSamples
        && isGeneratingWaveform == other.isGeneratingWaveform && segments == other.segments
        && zoomSegments == other.zoomSegments && zoomKeyframes == other.zoomKeyframes
        && zoomEventsSignature == other.zoomEventsSignature
        && cameraKeyframesSignature == other.cameraKeyframesSignature
        && totalDuration == other.totalDuration && totalWidth == other.totalWidth
        && viewport == other.viewport && selectedZoomSegmentId == other.selectedZoomSegmentId
        && selectedZoomKeyframeId == other.selectedZoomKeyframeId;
}

} // namespace qv::ui

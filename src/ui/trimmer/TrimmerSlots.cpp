#include "ui/trimmer/TrimmerSlots.h"

#include "ui/trimmer/TimelineStandIn.h"
#include "ui/trimmer/ZoomEditorStandIn.h"

namespace qv::ui::trimmerSlots {

QWidget* makeTimeline(VideoTrimmerViewModel& model, TrimmerSelection& selection,
    std::function<void()> onPlaybackPausedByScrub, QWidget* parent)
{
    return new TimelineStandIn(model, selection, std::move(onPlaybackPausedByScrub), parent);
}

QWidget* makeZoomSegmentEditor(
    const ZoomSegment& segment, double, ZoomSegmentEditorCallbacks callbacks, QWidget* parent)
{
    return new ZoomSegmentEditorStandIn(segment, std::move(callbacks), parent);
}

QWidget* makeZoomKeyframeEditor(
    const ZoomKeyframe& keyframe, double, ZoomKeyframeEditorCallbacks callbacks, QWidget* parent)
{
    return new ZoomKeyframeEditorStandIn(keyframe, std::move(callbacks), parent);
}

} // namespace qv::ui::trimmerSlots

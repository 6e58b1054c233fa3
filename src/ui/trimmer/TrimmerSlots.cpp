/*
 * Creates the timeline and the zoom editors behind plain QWidget pointers, so callers need none of
 * the concrete view headers. Callbacks arrive by value and are moved on into the new widget. A
 * later change to the edited item goes in through the two changed functions, which recover the
 * concrete editor type by a cast.
 */
#include "ui/trimmer/TrimmerSlots.h"

#include "ui/timeline/TrimmerTimelineView.h"
#include "ui/timeline/ZoomKeyframeEditor.h"
#include "ui/timeline/ZoomSegmentEditor.h"

namespace qv::ui::trimmerSlots {

QWidget* makeTimeline(VideoTrimmerViewModel& model, TrimmerSelection& selection,
    std::function<void()> onPlaybackPausedByScrub, QWidget* parent)
{
    return new TrimmerTimelineView(model, selection, std::move(onPlaybackPausedByScrub), parent);
}

QWidget* makeZoomSegmentEditor(const ZoomSegment& segment, double videoDuration,
    ZoomSegmentEditorCallbacks callbacks, QWidget* parent)
{
    // The braced list fills the editor's own callbacks by position. onDelete and onClose have the
    // same type, so swapping them would still compile.
    return new ZoomSegmentEditor(segment, videoDuration,
        { std::move(callbacks.onUpdate), std::move(callbacks.onDelete),
            std::move(callbacks.onClose), std::move(callbacks.onSeekToSegment) },
        parent);
}

QWidget* makeZoomKeyframeEditor(const ZoomKeyframe& keyframe, double duration,
    ZoomKeyframeEditorCallbacks callbacks, QWidget* parent)
{
    return new ZoomKeyframeEditor(keyframe, duration,
        { std::move(callbacks.onUpdate), std::move(callbacks.onDelete) }, parent);
}

void segmentChanged(QWidget* editor, const ZoomSegment& segment, double videoDuration)
{
    // A null pointer or another kind of widget fails the cast, and the call does nothing.
    if (auto* e = dynamic_cast<ZoomSegmentEditor*>(editor))
        e->setSegment(segment, videoDuration);
}

void keyframeChanged(QWidget* editor, const ZoomKeyframe& keyframe, double duration)
{
    if (auto* e = dynamic_cast<ZoomKeyframeEditor*>(editor))
        e->setKeyframe(keyframe, duration);
}

} // namespace qv::ui::trimmerSlots

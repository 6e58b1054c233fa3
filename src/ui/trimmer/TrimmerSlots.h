#pragma once
// The places of the trimmer window that the timeline views fill: the timeline under the aspect
// row, and the zoom segment and zoom keyframe editors of the zoom editor row. The window asks
// these functions for the widgets and hands them what they need; it relies on nothing else of
// them.
// Thread: main.

#include "model/ZoomKeyframe.h"
#include "model/ZoomSegment.h"

#include <functional>

class QWidget;

namespace qv {
class VideoTrimmerViewModel;
}

namespace qv::ui {

class TrimmerSelection;

namespace trimmerSlots {

// The timeline on the window's model and selection; `onPlaybackPausedByScrub` when a scrub
// paused playback.
QWidget* makeTimeline(VideoTrimmerViewModel& model, TrimmerSelection& selection,
    std::function<void()> onPlaybackPausedByScrub, QWidget* parent);

struct ZoomSegmentEditorCallbacks {
    std::function<void(const ZoomSegment&)> onUpdate;
    std::function<void()> onDelete;
    std::function<void()> onClose;
    std::function<void(double)> onSeekToSegment;
};
// The editor of one zoom segment; it works on its own copy and reports every change.
QWidget* makeZoomSegmentEditor(const ZoomSegment& segment, double videoDuration,
    ZoomSegmentEditorCallbacks callbacks, QWidget* parent);

struct ZoomKeyframeEditorCallbacks {
    std::function<void(const ZoomKeyframe&)> onUpdate;
    std::function<void()> onDelete;
};
QWidget* makeZoomKeyframeEditor(const ZoomKeyframe& keyframe, double duration,
    ZoomKeyframeEditorCallbacks callbacks, QWidget* parent);

// The item of an open editor changed elsewhere (a drag on the timeline, a drop on the
// preview): its copy follows, without reporting.
void segmentChanged(QWidget* editor, const ZoomSegment& segment, double videoDuration);
void keyframeChanged(QWidget* editor, const ZoomKeyframe& keyframe, double duration);

} // namespace trimmerSlots
} // namespace qv::ui

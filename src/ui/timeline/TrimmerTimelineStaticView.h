#pragma once
// What the timeline's static layer draws and where it reports edits: the waveform, the keep and
// cut segments, the zoom segments, keyframes and recorded zoom events, the camera keyframes, the
// duration, the track width, the viewport and the selected zoom segment and keyframe, with the
// callbacks that take the user's edits. Two values are equal when everything drawn is equal;
// the recorded events and camera keyframes are compared by their signatures only, the callbacks
// not at all. The layer draws itself again only when a new value differs.
// A plain value: main thread (its callbacks).

#include "editing/VideoSegment.h"
#include "model/CameraKeyframe.h"
#include "model/Uuid.h"
#include "model/ZoomEvent.h"
#include "model/ZoomKeyframe.h"
#include "model/ZoomSegment.h"
#include "ui/timeline/TimelineEventSignature.h"
#include "ui/timeline/TimelineViewport.h"

#include <functional>
#include <optional>
#include <vector>

namespace qv::ui {

struct TrimmerTimelineStaticView {
    std::vector<float> waveformSamples;
    bool isGeneratingWaveform = false;
    std::vector<VideoSegment> segments;
    std::vector<ZoomSegment> zoomSegments;
    std::vector<ZoomKeyframe> zoomKeyframes;
    std::vector<ZoomEvent> zoomEvents;
    TimelineEventSignature zoomEventsSignature;
    std::vector<CameraKeyframe> cameraKeyframes;
    TimelineEventSignature cameraKeyframesSignature;
    double totalDuration = 0;
    double totalWidth = 0;
    TimelineViewport viewport;
    std::optional<Uuid> selectedZoomSegmentId;
    std::optional<Uuid> selectedZoomKeyframeId;

    std::function<void(const Uuid&)> onToggleSegment;
    std::function<void(std::optional<Uuid>)> onSelectZoomSegment;
    std::function<void(std::optional<Uuid>)> onSelectZoomKeyframe;
    std::function<void(double)> onAddZoomSegment;
    std::function<void(const Uuid&, double)> onMoveZoomSegment;
    std::function<void(const Uuid&, double)> onResizeZoomSegmentStart;
    std::function<void(const Uuid&, double)> onResizeZoomSegmentEnd;

    // Row heights in points; a one-point divider follows every row.
    static constexpr int kSegmentRowHeight = 80;
    static constexpr int kZoomRowHeight = 60;
    static constexpr int kZoomEventsRowHeight = 50;
    static constexpr int kCameraRowHeight = 40;
    static constexpr int kDivider = 1;

    enum class ZoomRow { none, segments, keyframes, events };
    // Only one zoom row shows: segments before keyframes before recorded events.
    ZoomRow zoomRow() const;
    bool showsCameraRow() const { return !cameraKeyframes.empty(); }
    // The layer's height for its rows.
    int height() const;

    bool operator==(const TrimmerTimelineStaticView& other) const;
};

} // namespace qv::ui

#pragma once
// The edited export's zoom of its screen, stepped frame by frame in time order as the export's
// planner makes its frames: the zoom camera over the segments with its springs on, else the
// keyframes, else the recorded click zooms. A time that goes back starts the stepped parts
// again. A copy goes on from where the original was, so a state can be kept and stepped on
// later (ExportZoomTimeline does).
//
// Thread: one consumer; the look it reads must outlive it and its copies.

#include "editing/ZoomCameraEngine.h"
#include "export/ExportZoom.h"
#include "export/RoundedCameraCompositorSettings.h"
#include "export/ZoomState.h"
#include "platform/core/Geometry.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

class ScreenZoom {
public:
    ScreenZoom(const RoundedCameraCompositorSettings& look, platform::Size renderSize);

    // This zoom's look and size with the stepping state of `other`, a zoom of a look that stepped
    // the same times alike (ZoomSegmentChange says where looks step alike).
    ScreenZoom withStateOf(const ScreenZoom& other) const;
    // Whether both are in one state, so that stepping alike looks from here gives the same. False
    // while either steps recorded click zooms, whose state is not compared.
    bool sameState(const ScreenZoom& other) const;

    // The zoom at recording time `sourceTime`.
    ZoomState step(double sourceTime);

    // The end of the calm that `time` lies in: stepping through any times from `time` up to
    // (not including) the result, one by one, leaves the same state and gives the same last
    // zoom as one step to the last of them. `time` itself when that cannot be said.
    double quietUntil(double time) const;

private:
    const RoundedCameraCompositorSettings* m_look;
    platform::Size m_renderSize;
    ZoomCameraEngine m_zoomCamera;
    std::shared_ptr<const std::vector<ZoomKeyframe>> m_sortedKeyframes;
    // Where the segments may zoom, pan or follow the cursor: ordered, disjoint.
    std::shared_ptr<const std::vector<std::pair<double, double>>> m_segmentSpans;
    std::optional<EventZoomTrack> m_eventZoom;
    double m_lastEventTime = -1;
};

} // namespace qv

#pragma once
// One evaluation of the zoom camera: the zoom factor, the source point shown at the centre of the
// output (normalised, origin top left), the zoom as a transform in the units of the render size
// it was evaluated for, how far the active segment's zoom is in force, which segment that is, and
// whether the frame belongs to a connected pan between two segments. A plain value: any thread.

#include "editing/AffineTransform.h"
#include "model/Uuid.h"
#include "platform/core/Geometry.h"

#include <optional>

namespace qv {

struct ZoomCameraFrame {
    double scale = 1;
    platform::Point center { 0.5, 0.5 };
    AffineTransform transform;
    double strength = 0; // 0 (none) to 1 (full)
    std::optional<Uuid> activeSegmentID;
    bool isConnectedTransition = false;

    // Not zoomed: scale 1, centre (0.5, 0.5), the identity transform, strength 0, no segment.
    static ZoomCameraFrame identity() { return {}; }

    bool operator==(const ZoomCameraFrame&) const = default;
};

} // namespace qv

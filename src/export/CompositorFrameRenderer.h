#pragma once
// Draws a planned frame into an RGB32 picture of the output size: the canvas, then the layout's
// layers in their order (standard: screen shadow, screen with rounded corners, cursor, camera
// shadow, camera; vertical stack: camera pane, screen pane, cursor). QPainter for scaled
// pictures, the compositor's kernels for corners and sprites.
//
// Thread: any; a renderer keeps nothing between frames, so each worker may own one or share.

#include "export/CompositorFramePlan.h"

#include <QImage>

namespace qv::platform {
class YuvFrameConverter;
}

namespace qv {

struct CompositorFrameRenderer {
    // `target` is made (or reused when it has the right size and format) and drawn into.
    // Decoded source frames go through `converter` (the worker's own; one is made when none).
    static void render(const CompositorFramePlan& plan, QImage& target,
        platform::YuvFrameConverter* converter = nullptr);
};

} // namespace qv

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

    // The planned frame for the encoder. A frame that is the decoded screen alone, at its own
    // size over the whole output (the plain path without zoom), goes to the encoder as decoded
    // where the converter can take it so; any other is drawn into `scratch` and converted.
    // Null when the conversion fails.
    static std::shared_ptr<const platform::YuvFrame> encoderFrame(
        const CompositorFramePlan& plan, QImage& scratch, platform::YuvFrameConverter& converter);
    // The standard layout over a decoded screen drawn straight in 4:2:0: the screen scaled in
    // 4:2:0 where it covers the canvas, only the rest and the cursor's and the camera's boxes
    // drawn in `scratch` and converted; within a few codes of the frame drawn whole. Null for a
    // plan it does not draw (other layouts, pictures, formats), which takes the BGRA path.
    static std::shared_ptr<const platform::YuvFrame> planarFrame(
        const CompositorFramePlan& plan, QImage& scratch, platform::YuvFrameConverter& converter);
    // Whether the plan shows nothing but the decoded screen, pixel for pixel.
    static bool showsScreenAlone(const CompositorFramePlan& plan);
};

} // namespace qv

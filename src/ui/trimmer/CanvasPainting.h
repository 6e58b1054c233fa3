#pragma once
// The trimmer preview's drawing of an export frame's layout (CanvasLayout) with the preview's
// own pictures, laid as the export lays them: the export's shadows moved by the zoom, pictures
// cut to their rounded rectangles or circles, and the export's cursor sprites. The painter
// draws in the layout's pixels (the device's, the canvas's origin on a whole pixel).
// Thread: main.

#include "export/CanvasLayout.h"
#include "export/CompositorKernels.h"

#include <memory>

class QPainter;

namespace qv {
class CursorSpriteCache;
namespace platform {
struct VideoFrame;
}
} // namespace qv

namespace qv::ui::canvasPainting {

// Lays the shadow's pieces (made at zoom 1), moved and scaled by `zoom`.
void layShadow(
    QPainter& painter, const CompositorKernels::Shadow& shadow, const ScaleTransform& zoom);
// Draws the `source` part (fractions) of `picture` into `target`, cut to `clip` with its corners
// rounded by `radius` (the circle inside `clip` for `circle`); black until a picture comes.
void drawPicture(QPainter& painter, const std::shared_ptr<const platform::VideoFrame>& picture,
    const platform::Rect& target, const platform::Rect& source, const platform::Rect& clip,
    double radius, bool circle = false);
// The cursor as the export draws it, its tip on the layout's point to a fraction of a device
// pixel.
void drawCursor(QPainter& painter, CursorSpriteCache& sprites, const CanvasLayout::Cursor& cursor);

} // namespace qv::ui::canvasPainting

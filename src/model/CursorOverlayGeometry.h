#pragma once
// Pure geometry of the rendered cursor, shared by the editor preview, the export and the screen
// capture: the cursor's size and place in a view or an exported frame, points mapped through the
// zoom, and captured rectangles converted between the two global screen conventions.
//
// Conventions: "normalized top-left" points are 0..1 of the recorded picture with y downward
// (recorded cursor positions, zoom centres); view points have their origin at the top left, y
// downward; image points (every "bottom-left" point) are pixels of the frame being rendered with
// the origin at the bottom left, y upward. Rectangles are measured standardised (non-negative
// width and height). Sizes that are not above 0, or not numbers, make an operation fall back
// instead of failing. No state, no allocation: any thread.

#include "model/CursorOverlayFitMode.h"
#include "platform/core/Geometry.h"

namespace qv {

struct CursorOverlayGeometry {
    // Edge of the cursor frame for a container 1080 units high at scale 1.
    static constexpr double kBaseCursorSizeAt1080 = 24;
    // Edge of the cursor drawing inside the export's cursor image, in that image's pixels.
    static constexpr double kExportCursorCanvasSize = 128;
    // Margin of the export's cursor image on each side, as a fraction of the canvas.
    static constexpr double kExportCursorPaddingFraction = 0.15;

    // 24 x (containerHeight / referenceHeight) x scale: only the height counts.
    static double cursorFrameSize(
        double containerHeight, double scale, double referenceHeight = 1080);

    // The rectangle in which the source is drawn, centred on the container; the container
    // itself when a size is not above 0.
    static platform::Rect fitRect(
        platform::Size sourceSize, const platform::Rect& container, CursorOverlayFitMode mode);

    // View layer (origin top left): the hotspot, and the centre at which a cursor frame of the
    // given edge puts its top-left corner (the tip) on the hotspot.
    static platform::Point viewHotspotPoint(
        platform::Point normalizedTopLeft, const platform::Rect& contentRect);
    static platform::Point viewCenterForHotspot(platform::Point normalizedTopLeft,
        const platform::Rect& contentRect, double cursorFrameSize);

    // Image (origin bottom left): the hotspot with the vertical axis turned.
    static platform::Point imageHotspotPoint(
        platform::Point normalizedTopLeft, const platform::Rect& contentRect);
    // Scale of the export's cursor image; a canvas below 1 counts as 1.
    static double imageCursorScale(
        double cursorFrameSize, double canvasSize = kExportCursorCanvasSize);
    // Bottom-left corner at which the scaled cursor image ((1 + 2 x padding) x canvas pixels,
    // hotspot padding x canvas from its left and top edges) puts its hotspot on `hotspot`.
    static platform::Point imageDrawOriginForHotspot(platform::Point hotspot,
        double cursorFrameSize, double canvasSize = kExportCursorCanvasSize,
        double paddingFraction = kExportCursorPaddingFraction);
    static platform::Point imageDrawOrigin(platform::Point normalizedTopLeft,
        const platform::Rect& contentRect, double cursorFrameSize,
        double canvasSize = kExportCursorCanvasSize,
        double paddingFraction = kExportCursorPaddingFraction);

    // The point's place in the render zoomed by `scale` about `centerTopLeft` (limited so the
    // visible part stays inside the render) and moved to the render's middle. A scale of
    // 1.001 or less is no zoom.
    static platform::Point applyZoom(platform::Point bottomLeftPoint, double scale,
        platform::Point centerTopLeft, platform::Size renderSize);
    // The point scaled by `scale` about the zoom centre inside the extent, which stays in place.
    static platform::Point applySourceZoom(platform::Point bottomLeftPoint,
        const platform::Rect& sourceExtent, double scale, platform::Point centerTopLeft);
    // The point's place in `targetFrame` when the source extent is drawn fitted or filled into
    // it; the frame's origin when a size is not above 0.
    static platform::Point mapSourcePointToFittedFrame(platform::Point point,
        const platform::Rect& sourceExtent, const platform::Rect& targetFrame,
        CursorOverlayFitMode mode);

    // A captured rectangle in the top-left global coordinates of the X screen converted to
    // bottom-left global coordinates, given its display's frame in both.
    static platform::Rect globalBottomLeftRect(const platform::Rect& screenCaptureRect,
        const platform::Rect& displayTopLeftFrame, const platform::Rect& displayBottomLeftFrame);
};

} // namespace qv

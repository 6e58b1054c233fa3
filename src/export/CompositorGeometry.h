#pragma once
// The compositor's geometry as pure functions: where the padded screen lies, how the zoom moves
// a picture, where the camera picture-in-picture sits and how big it is at a time, the panes of
// the vertical stack, and where the cursor's picture lies. Rectangles and points are pixels of
// the render size with the origin at the bottom left and y upwards, as the drawing stages'
// numbers are given; the renderer turns them over once when it draws. No state: any thread.

#include "export/ZoomState.h"
#include "model/CameraExportSettings.h"
#include "model/CameraShape.h"
#include "model/ZoomSegment.h"
#include "platform/core/Geometry.h"

#include <optional>
#include <span>
#include <string>

namespace qv {

// A scale with a translation: p ↦ p · scale + (tx, ty).
struct ScaleTransform {
    double scale = 1, tx = 0, ty = 0;

    platform::Point map(platform::Point p) const { return { p.x * scale + tx, p.y * scale + ty }; }
    platform::Rect map(const platform::Rect& r) const
    {
        return { r.x * scale + tx, r.y * scale + ty, r.width * scale, r.height * scale };
    }
    bool isIdentity() const { return scale == 1 && tx == 0 && ty == 0; }
    bool operator==(const ScaleTransform&) const = default;
};

enum class ImageFillMode { aspectFit, aspectFill };

struct CompositorGeometry {
    // The screen inside its padding: the frame and its corner radius in pixels, both scaled by
    // height / 1080, the radius limited to half the frame's shorter side. None when the padding
    // leaves no room or the source has no size (the picture is then used unpadded).
    struct PaddedScreen {
        platform::Rect frame;
        double cornerRadius = 0;
        double scale = 1; // source pixels to output pixels
    };
    static std::optional<PaddedScreen> paddedScreen(
        platform::Size renderSize, platform::Size sourceSize, double padding, double cornerRadius);

    // The zoom of a picture laid over the whole output: the centre held so that the visible
    // window stays inside the output, the pivot moved to the middle. The identity when `zoom`
    // is no zoom.
    static ScaleTransform zoomTransform(const ZoomState& zoom, platform::Size renderSize);

    // The rectangle a picture of `sourceSize` takes when fitted or filled into `target`, centred
    // (a size below 1 counts as 1).
    static platform::Rect placement(
        platform::Size sourceSize, const platform::Rect& target, ImageFillMode mode);

    // The camera's scale at `time`: 1, easing to the shrink factor through each segment's
    // ease-in, held, and back through its ease-out; overlapping segments blend by weight.
    static double cameraScaleAtTime(
        double time, std::span<const ZoomSegment> segments, double shrinkFactor);
    // 16c⁵ below the middle, 1 − (2 − 2c)⁵ / 2 above, c limited to 0...1.
    static double cinematicEase(double progress);
    static double cameraCornerRadius(double width, double height, CameraShape shape);
    // The camera frame at `scale`, shrinking toward the nearer side in each axis, kept inside
    // the output.
    static platform::Rect cameraFrame(platform::Size renderSize,
        const CameraExportSettings& settings, platform::Size naturalSize, double scale);

    // The vertical stack's panes (camera above, screen below) and their corner radius.
    struct StackPanes {
        platform::Rect camera, screen;
        double cornerRadius = 0;
    };
    static StackPanes verticalStackPanes(platform::Size renderSize);

    // The unpadded screen at its own size, centred in the output (the whole output when the
    // sizes agree or the source has none).
    static platform::Rect centredScreen(platform::Size renderSize, platform::Size sourceSize);

    // Where the screen picture's content lies for the cursor of the standard layout: fitted in
    // the padded area when the background is on, else the centred screen.
    static platform::Rect cursorContentRect(platform::Size renderSize, bool backgroundEnabled,
        double padding, platform::Size sourceSize);

    // A radius limited to 0...half the shorter side of a width × height rectangle (0 for NaN).
    static double limitedRadius(double radius, double width, double height);
};

} // namespace qv

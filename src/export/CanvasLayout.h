#pragma once
// One output frame described once: its layout and where each layer lies at one moment (the
// screen with its padding, rounded corners and shadow under the zoom, the recorded cursor, the
// camera picture with its shape and shadow, or the vertical stack's panes). The export draws it
// at its render size; the trimmer's preview draws the same description scaled to its canvas, so
// that the two show one picture. Rectangles and points are pixels of the layout's size with the
// origin at the top left; the parts of a source picture drawn are fractions of it (0...1).
// Pure: any thread.

#include "editing/CursorOverlayRenderer.h"
#include "export/CompositorGeometry.h"
#include "export/RoundedCameraCompositorSettings.h"
#include "export/ZoomState.h"
#include "model/CursorState.h"
#include "platform/core/Geometry.h"

#include <functional>
#include <optional>

namespace qv {

struct CanvasLayout {
    enum class Kind { canvasOnly, standard, verticalStack };

    // What one frame shows besides the look: its pictures and the state of its time.
    struct Moment {
        std::optional<platform::Size> screenSize; // none: the canvas alone
        std::optional<platform::Size> cameraSize; // the frame's camera picture, when it has one
        ZoomState zoom;
        double cameraScale = 1; // the camera picture's shrink during zooms
        std::optional<CursorState> cursor; // the recorded cursor to draw, when visible

        // The moment at recording time `time` of a frame with these pictures, zoomed by `zoom`:
        // the camera's shrink, and the cursor when the look draws one (`cursor` gives the
        // renderer then).
        static Moment at(const RoundedCameraCompositorSettings& look, double time,
            std::optional<platform::Size> screenSize, std::optional<platform::Size> cameraSize,
            const ZoomState& zoom, const std::function<const CursorOverlayRenderer&()>& cursor);
    };

    // A soft shadow under a rounded rectangle (or a circle), `offsetY` lower, blurred by a
    // Gaussian of standard deviation `blur` / 2.
    struct Shadow {
        platform::Rect frame;
        double radius = 0;
        double opacity = 0;
        double blur = 0;
        double offsetY = 0;
        bool circle = false;
        bool operator==(const Shadow&) const = default;
    };
    // The export's arrow, its tip on `tip`, 24 × outputScale × cursorScale pixels; with a shadow
    // and a motion blur in the standard layout only.
    struct Cursor {
        platform::Point tip;
        double outputScale = 1; // pixels per pixel of a 1080-pixel-high output (1920: the stack)
        double cursorScale = 1;
        double motionBlurAmount = 0;
        double motionBlurAngle = 0;
        bool shadowed = true;
    };
    struct Camera {
        platform::Rect frame;
        platform::Rect source; // the part of the camera picture drawn into the frame
        double radius = 0;
        bool circle = false;
        std::optional<Shadow> shadow;
        double scale = 1; // the shrink the frame was placed at
    };
    // A stack pane: `source` of its picture drawn into `target`, cut to the pane's rounded
    // rectangle.
    struct Pane {
        platform::Rect pane, target, source;
    };

    Kind kind = Kind::canvasOnly;
    platform::Size size;

    // Standard layout: the screen's rectangle and corner radius as zoomed; its shadow as laid
    // before the zoom, which `zoom` then moves with the screen.
    platform::Rect screen;
    double screenRadius = 0;
    std::optional<Shadow> screenShadow;
    ScaleTransform zoom;
    std::optional<Camera> camera;

    // Vertical stack.
    Pane cameraPane, screenPane;
    double paneRadius = 0;

    std::optional<Cursor> cursor; // either layout

    // The composited export's frame of `renderSize` with the look `look`.
    static CanvasLayout of(const RoundedCameraCompositorSettings& look, platform::Size renderSize,
        const Moment& moment);
    // The frame of an export that takes no compositor: the screen at its own size centred on
    // black, its keyframe or click zoom about the centred picture.
    static CanvasLayout plain(platform::Size renderSize, const Moment& moment);
    // The camera picture in `frame`: the part of a picture of `cameraSize` it shows (a square
    // shape crops the middle, the others show the whole), the shape's corner radius, and its
    // shadow (opacity, blur in pixels of a 1080-pixel-high output) on a canvas `canvasHeight`
    // high.
    static Camera cameraIn(const platform::Rect& frame, platform::Size cameraSize,
        CameraShape shape, double shadowOpacity, double shadowBlur, double canvasHeight);

    // What a canvas `factor` times as large shows: every length scaled, the sources kept.
    CanvasLayout scaled(double factor) const;
};

} // namespace qv

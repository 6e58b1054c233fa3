/*
 * Turns a look and one moment's state into the rectangles, radii, shadows and cursor position of a
 * frame, without drawing. Moment::at() gathers the time-dependent state first, then of() hands it
 * to the standard or the stacked placement, while plain() serves frames that have only a zoomed
 * screen. CompositorGeometry's rectangles have their origin at the bottom left, so the placements
 * turn them over before storing them. scaled() converts a finished layout to another canvas size
 * without placing anything again.
 */
#include "export/CanvasLayout.h"

#include "export/ExportZoom.h"
#include "model/CursorOverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

using platform::Rect;

// Rejects NaN, infinities and coordinates of 1e8 or more, so that a cursor tip stored in a layout
// fits an int.
bool usablePoint(platform::Point p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) < 1e8 && std::abs(p.y) < 1e8;
}

Rect scaledRect(const Rect& r, double f)
{
    return { r.x * f, r.y * f, r.width * f, r.height * f };
}

void placeStandard(CanvasLayout& layout, const RoundedCameraCompositorSettings& look,
    const CanvasLayout::Moment& moment)
{
    const platform::Size render = layout.size;
    const platform::Size source = *moment.screenSize;
    const double H = render.height;
    // Turns a rectangle over: with H = 1080, one at y = 100 and 200 high gets its top edge at 780.
    const auto topLeft
        = [H](const Rect& r) { return Rect(r.x, H - r.y - r.height, r.width, r.height); };
    // Z works with y upwards. Putting H - y in for y gives the offset H * (1 - scale) - ty: with H
    // = 1080, scale 2 and ty = 0 it is -1080, so the bottom edge stays at 1080 in both systems.
    const ScaleTransform Z = CompositorGeometry::zoomTransform(moment.zoom, render);
    // The same zoom with the vertical axis turned over.
    layout.zoom = { Z.scale, Z.tx, H * (1 - Z.scale) - Z.ty };

    const auto padded = look.backgroundEnabled ? CompositorGeometry::paddedScreen(
                            render, source, look.videoPadding, look.videoCornerRadius)
                                               : std::nullopt;
    if (padded) {
        layout.screen = topLeft(Z.map(padded->frame));
        layout.screenRadius = padded->cornerRadius * Z.scale;
        // Shadow blur and offset are given for an output 1080 pixels high, so at a height of 2160
        // they double. The frame and radius stored with them are the unzoomed ones; applying Z
        // here as well would zoom the shadow twice.
        const double k = H / 1080;
        if (look.screenShadowOpacity > 0)
            layout.screenShadow = CanvasLayout::Shadow { topLeft(padded->frame),
                padded->cornerRadius, look.screenShadowOpacity, look.screenShadowRadius * k,
                look.screenShadowOffsetY * k, false };
    } else {
        layout.screen = topLeft(Z.map(CompositorGeometry::centredScreen(render, source)));
    }

    if (moment.cursor && moment.cursor->isVisible) {
        const CursorState& state = *moment.cursor;
        const Rect content = CompositorGeometry::cursorContentRect(
            render, look.backgroundEnabled, look.videoPadding, source);
        // The hotspot is placed and zoomed with y upwards, and only the result is turned over. An
        // unusable tip leaves the frame without a cursor.
        const platform::Point h = CursorOverlayGeometry::imageHotspotPoint(state.position, content);
        const platform::Point zoomed
            = CursorOverlayGeometry::applyZoom(h, moment.zoom.scale, moment.zoom.center, render);
        const platform::Point tip { zoomed.x, H - zoomed.y };
        if (usablePoint(tip))
            layout.cursor = CanvasLayout::Cursor { tip, H / 1080, state.scale,
                state.motionBlurAmount, state.motionBlurAngle(), true };
    }

    // Z is not applied to the camera: it stays in place while the screen zooms, and changes only
    // through cameraScale. An empty or non-finite frame leaves the camera out.
    if (moment.cameraSize) {
        const Rect frame = CompositorGeometry::cameraFrame(
            render, look.cameraSettings, look.cameraNaturalSize, moment.cameraScale);
        if (frame.width > 0 && frame.height > 0 && std::isfinite(frame.x)
            && std::isfinite(frame.y)) {
            layout.camera = CanvasLayout::cameraIn(topLeft(frame), *moment.cameraSize,
                look.cameraSettings.shape, look.cameraShadowOpacity, look.cameraShadowRadius, H);
            layout.camera->scale = moment.cameraScale;
        }
    }
}

// Needs both picture sizes, which of() checks before calling.
void placeStack(CanvasLayout& layout, const CanvasLayout::Moment& moment)
{
    const platform::Size render = layout.size;
    const double H = render.height;
    const auto topLeft
        = [H](const Rect& r) { return Rect(r.x, H - r.y - r.height, r.width, r.height); };
    const auto panes = CompositorGeometry::verticalStackPanes(render);
    layout.paneRadius = panes.cornerRadius;
    // Aspect fill can make the target larger than the pane; the excess is cut off when drawn.
    const Rect cameraPane = topLeft(panes.camera);
    layout.cameraPane = { cameraPane,
        CompositorGeometry::placement(*moment.cameraSize, cameraPane, ImageFillMode::aspectFill),
        { 0, 0, 1, 1 } };

    // The screen pane shows the magnified part of the screen: the window the zoom sees, its
    // centre held inside the picture.
    const double w = moment.screenSize->width, h = moment.screenSize->height;
    const ZoomState& zoom = moment.zoom;
    Rect window(0, 0, 1, 1);
    // At scale 2 half is 0.25, so a centre of (0.9, 0.5) is held at (0.75, 0.5) and the window is
    // (0.5, 0.25, 0.5, 0.5). An infinite scale would give an empty window, by which the cursor's
    // position is divided below.
    if (zoom.isZoomed() && std::isfinite(zoom.scale)) {
        const double half = 1 / (2 * zoom.scale);
        const double cx = std::clamp(zoom.center.x, half, 1 - half);
        const double cy = std::clamp(zoom.center.y, half, 1 - half);
        window = { cx - half, cy - half, 1 / zoom.scale, 1 / zoom.scale };
    }
    const Rect screenPane = topLeft(panes.screen);
    const Rect target = CompositorGeometry::placement(
        { w * window.width, h * window.height }, screenPane, ImageFillMode::aspectFill);
    layout.screenPane = { screenPane, target, window };

    if (!moment.cursor || !moment.cursor->isVisible)
        return;
    const CursorState& state = *moment.cursor;
    // The position is a fraction of the whole screen picture, mapped through the window into the
    // target: with a window from 0.5 to 1, x = 0.75 lands in the target's middle.
    const platform::Point tip { target.x
            + (state.position.x - window.x) / window.width * target.width,
        target.y + (state.position.y - window.y) / window.height * target.height };
    // The tip may lie outside the pane by up to one cursor size, since part of the arrow can still
    // reach into it. Further out, the cursor is dropped.
    const double f = CursorOverlayGeometry::cursorFrameSize(H, state.scale, 1920);
    if (!usablePoint(tip) || tip.x < screenPane.minX() - f || tip.x > screenPane.maxX() + f
        || tip.y < screenPane.minY() - f || tip.y > screenPane.maxY() + f)
        return;
    layout.cursor = CanvasLayout::Cursor { tip, H / 1920, state.scale, 0, 0, false };
}

} // namespace

CanvasLayout::Moment CanvasLayout::Moment::at(const RoundedCameraCompositorSettings& look,
    double time, std::optional<platform::Size> screenSize, std::optional<platform::Size> cameraSize,
    const ZoomState& zoom, const std::function<const CursorOverlayRenderer&()>& cursor)
{
    Moment moment;
    moment.screenSize = screenSize;
    moment.cameraSize = cameraSize;
    moment.zoom = zoom;
    // The stack's camera pane has a fixed place, so the shrink stays 1 there.
    if (cameraSize && !look.verticalStack)
        moment.cameraScale = CompositorGeometry::cameraScaleAtTime(
            time, look.zoomSegments, look.cameraSettings.shrinkFactor);
    // The renderer is requested only when the look draws a cursor, so a caller can put off
    // building it until then.
    if (look.cursorOverlaySettings.enabled) {
        const CursorState state = cursor().cursorState(time);
        if (state.isVisible)
            moment.cursor = state;
    }
    return moment;
}

CanvasLayout CanvasLayout::of(
    const RoundedCameraCompositorSettings& look, platform::Size renderSize, const Moment& moment)
{
    CanvasLayout layout;
    layout.size = renderSize;
    if (!moment.screenSize)
        return layout;
    // A stack needs a camera picture; a moment without one falls back to the standard layout.
    if (look.verticalStack && moment.cameraSize) {
        layout.kind = Kind::verticalStack;
        placeStack(layout, moment);
    } else {
        layout.kind = Kind::standard;
        placeStandard(layout, look, moment);
    }
    return layout;
}

CanvasLayout CanvasLayout::plain(platform::Size renderSize, const Moment& moment)
{
    CanvasLayout layout;
    layout.size = renderSize;
    if (!moment.screenSize)
        return layout;
    layout.kind = Kind::standard;
    const platform::Size source = *moment.screenSize;
    const AffineTransform t = ExportZoom::centredZoomTransform(moment.zoom, renderSize, source);
    layout.screen = { t.tx, t.ty, source.width * t.a, source.height * t.d };
    // t maps the picture's own pixels, while the layout's zoom maps canvas pixels, so the centring
    // offset is taken out. With a canvas 1920 wide, a source 1600 wide, t.a = 2 and t.tx = -640,
    // ox is 160 and the zoom's tx is -960, which keeps x = 960 in place.
    const double ox = (renderSize.width - source.width) / 2;
    const double oy = (renderSize.height - source.height) / 2;
    layout.zoom = { t.a, t.tx - ox * t.a, t.ty - oy * t.a };
    return layout;
}

CanvasLayout::Camera CanvasLayout::cameraIn(const platform::Rect& frame, platform::Size cameraSize,
    CameraShape shape, double shadowOpacity, double shadowBlur, double canvasHeight)
{
    Camera camera;
    camera.frame = frame;
    camera.radius = CompositorGeometry::limitedRadius(
        CompositorGeometry::cameraCornerRadius(frame.width, frame.height, shape), frame.width,
        frame.height);
    camera.circle = shape == CameraShape::circle;
    camera.source = { 0, 0, 1, 1 };
    if (shape == CameraShape::squircle || shape == CameraShape::circle) {
        const double iw = std::max(1.0, cameraSize.width), ih = std::max(1.0, cameraSize.height);
        // The scale at which the picture covers the frame. For 1280 × 720 in 300 × 300 it is 300 /
        // 720, so sw is 0.5625, sh is 1 and the crop starts at x = 0.21875. The frame must not be
        // empty, as k is a divisor.
        const double k = std::max(frame.width / iw, frame.height / ih);
        const double sw = frame.width / k / iw, sh = frame.height / k / ih;
        camera.source = { (1 - sw) / 2, (1 - sh) / 2, sw, sh };
    }
    if (shadowOpacity > 0) {
        const double k = canvasHeight / 1080;
        camera.shadow
            = Shadow { frame, camera.radius, shadowOpacity, shadowBlur * k, 8 * k, camera.circle };
    }
    return camera;
}

CanvasLayout CanvasLayout::scaled(double f) const
{
    CanvasLayout s = *this;
    s.size = { size.width * f, size.height * f };
    const auto shadow = [f](std::optional<Shadow>& d) {
        if (!d)
            return;
        d->frame = scaledRect(d->frame, f);
        d->radius *= f;
        d->blur *= f;
        d->offsetY *= f;
    };
    s.screen = scaledRect(screen, f);
    s.screenRadius = screenRadius * f;
    shadow(s.screenShadow);
    // Only the offset is a length. The scale is a ratio and stays, so at f = 0.5 a tx of -960
    // becomes -480.
    s.zoom = { zoom.scale, zoom.tx * f, zoom.ty * f };
    if (s.camera) {
        s.camera->frame = scaledRect(camera->frame, f);
        s.camera->radius *= f;
        shadow(s.camera->shadow);
    }
    for (Pane* pane : { &s.cameraPane, &s.screenPane }) {
        pane->pane = scaledRect(pane->pane, f);
        pane->target = scaledRect(pane->target, f);
    }
    s.paneRadius = paneRadius * f;
    if (s.cursor) {
        s.cursor->tip = { cursor->tip.x * f, cursor->tip.y * f };
        // The arrow's size is a product that includes outputScale, so scaling this one factor is
        // enough; cursorScale must stay as it is.
        s.cursor->outputScale *= f;
    }
    return s;
}

} // namespace qv

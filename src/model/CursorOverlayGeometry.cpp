/*
 * Computes where the rendered cursor goes, in views with y downward and in images with y upward. A
 * normalized position becomes a hotspot, and the frame edge then gives the centre or corner at
 * which to draw. The zoom and fitting functions move points that are already in bottom-left
 * coordinates.
 */
#include "model/CursorOverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
using platform::Point;
using platform::Rect;
using platform::Size;

// A rectangle may carry a negative width or height; the absolute value matches the minX and minY
// edges used with it.
double width(const Rect& r)
{
    return std::abs(r.width);
}
double height(const Rect& r)
{
    return std::abs(r.height);
}
} // namespace

double CursorOverlayGeometry::cursorFrameSize(
    double containerHeight, double scale, double referenceHeight)
{
    // A container 540 high at scale 2 gives 24 x 0.5 x 2 = 24.
    return kBaseCursorSizeAt1080 * (containerHeight / referenceHeight) * scale;
}

Rect CursorOverlayGeometry::fitRect(
    Size sourceSize, const Rect& container, CursorOverlayFitMode mode)
{
    double w = sourceSize.width, h = sourceSize.height;
    double cw = width(container), ch = height(container);
    // Written as a negated test so that a NaN size, for which every comparison is false, also
    // returns the container.
    if (!(w > 0 && h > 0 && cw > 0 && ch > 0))
        return container;
    double sourceAspect = w / h, containerAspect = cw / ch;
    double k;
    // Fit takes the smaller of the two ratios and fill the larger. A 1920 x 1080 source in a 1000
    // x 1000 container fits at 1000 x 562.5 and fills at about 1778 x 1000.
    if (mode == CursorOverlayFitMode::aspectFit)
        k = containerAspect < sourceAspect ? cw / w : ch / h;
    else
        k = containerAspect < sourceAspect ? ch / h : cw / w;
    return Rect(container.midX() - w * k / 2, container.midY() - h * k / 2, w * k, h * k);
}

Point CursorOverlayGeometry::viewHotspotPoint(Point p, const Rect& c)
{
    return { c.minX() + p.x * width(c), c.minY() + p.y * height(c) };
}

Point CursorOverlayGeometry::viewCenterForHotspot(Point p, const Rect& c, double frame)
{
    Point hotspot = viewHotspotPoint(p, c);
    return { hotspot.x + frame / 2, hotspot.y + frame / 2 };
}

Point CursorOverlayGeometry::imageHotspotPoint(Point p, const Rect& c)
{
    // Subtracting from maxY turns the axis: y = 0 lands on the top edge, which is maxY in an
    // image.
    return { c.minX() + p.x * width(c), c.maxY() - p.y * height(c) };
}

double CursorOverlayGeometry::imageCursorScale(double frame, double canvasSize)
{
    return frame / std::max(1.0, canvasSize);
}

Point CursorOverlayGeometry::imageDrawOriginForHotspot(
    Point hotspot, double frame, double canvasSize, double paddingFraction)
{
    double s = imageCursorScale(frame, canvasSize);
    // With frame 24, canvas 128 and padding 0.15, s is 0.1875 and pad is 3.6, so the origin lies
    // 3.6 left of the hotspot and 27.6 below it.
    double pad = canvasSize * paddingFraction * s;
    return { hotspot.x - pad, hotspot.y - (canvasSize * s + pad) };
}

Point CursorOverlayGeometry::imageDrawOrigin(
    Point p, const Rect& c, double frame, double canvasSize, double paddingFraction)
{
    return imageDrawOriginForHotspot(imageHotspotPoint(p, c), frame, canvasSize, paddingFraction);
}

Point CursorOverlayGeometry::applyZoom(Point point, double scale, Point center, Size render)
{
    double w = render.width, h = render.height;
    if (!(scale > 1.001) || !(w > 0) || !(h > 0))
        return point;
    // Half the visible part as a fraction of the render. At scale 2 it is 0.25, so a centre of 0.1
    // is moved to 0.25; in a render 1000 wide, x = 250 then lands at 500.
    double hx = (w / scale) / 2 / w;
    double hy = (h / scale) / 2 / h;
    double cx = std::max(hx, std::min(1 - hx, center.x));
    double cy = std::max(hy, std::min(1 - hy, center.y));
    double fx = cx * w, fy = (1 - cy) * h;
    return { (point.x - fx) * scale + w / 2, (point.y - fy) * scale + h / 2 };
}

Point CursorOverlayGeometry::applySourceZoom(
    Point point, const Rect& extent, double scale, Point center)
{
    if (!(scale > 1.001) || !(width(extent) > 0) || !(height(extent) > 0))
        return point;
    // Unlike applyZoom, the centre is neither limited nor moved to the middle: with an extent from
    // 0 to 1000, centre 0.1 and scale 2, x = 100 stays and x = 200 goes to 300.
    double fx = extent.minX() + center.x * width(extent);
    double fy = extent.minY() + (1 - center.y) * height(extent);
    return { (point.x - fx) * scale + fx, (point.y - fy) * scale + fy };
}

Point CursorOverlayGeometry::mapSourcePointToFittedFrame(
    Point point, const Rect& extent, const Rect& target, CursorOverlayFitMode mode)
{
    double ew = width(extent), eh = height(extent), tw = width(target), th = height(target);
    if (!(ew > 0 && eh > 0 && tw > 0 && th > 0))
        return target.origin();
    double extentAspect = ew / eh, targetAspect = tw / th;
    double k, ox, oy;
    // The same choice of ratio as in fitRect, so points land where the picture is drawn. The
    // offset centres the axis that doesn't match the target: positive for bars in fit, negative
    // for overflow in fill.
    bool narrower = targetAspect < extentAspect;
    if (mode == CursorOverlayFitMode::aspectFill) {
        if (narrower) {
            k = th / eh;
            ox = (tw - ew * k) / 2;
            oy = 0;
        } else {
            k = tw / ew;
            ox = 0;
            oy = (th - eh * k) / 2;
        }
    } else {
        if (narrower) {
            k = tw / ew;
            ox = 0;
            oy = (th - eh * k) / 2;
        } else {
            k = th / eh;
            ox = (tw - ew * k) / 2;
            oy = 0;
        }
    }
    return { (point.x - extent.minX()) * k + target.minX() + ox,
        (point.y - extent.minY()) * k + target.minY() + oy };
}

Rect CursorOverlayGeometry::globalBottomLeftRect(const Rect& r, const Rect& d, const Rect& b)
{
    double dx = r.minX() - d.minX();
    double dy = r.minY() - d.minY();
    // The distance from the display's top becomes one from its bottom: on a display 1080 high, a
    // rectangle 200 high at dy = 100 starts 780 above the bottom edge.
    return Rect(b.minX() + dx, b.minY() + (height(d) - height(r) - dy), width(r), height(r));
}

} // namespace qv

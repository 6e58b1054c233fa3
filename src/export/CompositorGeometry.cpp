/*
 * Works out, in doubles and render pixels, where pictures go and how large they are, from sizes,
 * settings and times alone; nothing is kept between calls, so their order is free. Lengths given
 * in settings are meant for a fixed output height and are scaled to the real one first. Fitting
 * and centring then follow, and radii are derived last, from the finished rectangle. Unusable
 * sizes lead to an empty result or to a plain fallback rectangle, so callers of the optional
 * result must check it.
 */
#include "export/CompositorGeometry.h"

#include "export/StageMinMax.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

double CompositorGeometry::limitedRadius(double radius, double width, double height)
{
    // Written as a negated comparison so that NaN ends here too, along with zero and negative
    // radii.
    if (!(radius > 0))
        return 0;
    // A radius of 80 on a 100 × 60 rectangle becomes 30.
    return std::min(radius, std::max(0.0, std::min(std::abs(width), std::abs(height)) / 2));
}

std::optional<CompositorGeometry::PaddedScreen> CompositorGeometry::paddedScreen(
    platform::Size renderSize, platform::Size sourceSize, double padding, double cornerRadius)
{
    const double s = renderSize.height / 1080;
    const double p = padding * s;
    const double aw = renderSize.width - 2 * p;
    const double ah = renderSize.height - 2 * p;
    // The negated tests also reject NaN, and they keep the divisions below away from zero.
    if (!(aw > 0) || !(ah > 0) || !(sourceSize.width > 0) || !(sourceSize.height > 0))
        return std::nullopt;
    // The smaller ratio makes both sides fit. With 1920 × 1080, padding 60 and a 1280 × 720
    // source, the area is 1800 × 960, k is 1.333, and the frame is 1706.67 × 960 at (106.67, 60).
    const double k = minOf(aw / sourceSize.width, ah / sourceSize.height);
    const double fw = sourceSize.width * k;
    const double fh = sourceSize.height * k;
    PaddedScreen screen;
    screen.frame = { p + (aw - fw) / 2, p + (ah - fh) / 2, fw, fh };
    screen.cornerRadius = limitedRadius(cornerRadius * s, fw, fh);
    screen.scale = k;
    return screen;
}

ScaleTransform CompositorGeometry::zoomTransform(const ZoomState& zoom, platform::Size renderSize)
{
    const double s = zoom.scale;
    if (!zoom.isZoomed() || !std::isfinite(s))
        return {};
    const double W = renderSize.width, H = renderSize.height;
    // Half the visible window as a fraction of the output. At scale 2 it is 0.25, so a centre of
    // 0.1 is held at 0.25 and the window starts exactly at the edge.
    const double h = 1 / (2 * s);
    const double cx = maxOf(h, minOf(1 - h, zoom.center.x));
    const double cy = maxOf(h, minOf(1 - h, zoom.center.y));
    // The zoom centre counts y from the top, the output from the bottom, hence 1 - cy.
    const double px = cx * W, py = (1 - cy) * H;
    return { s, W / 2 - px * s, H / 2 - py * s };
}

platform::Rect CompositorGeometry::placement(
    platform::Size sourceSize, const platform::Rect& T, ImageFillMode mode)
{
    const double sw = maxOf(1, sourceSize.width);
    const double sh = maxOf(1, sourceSize.height);
    const double a = sw / sh;
    const double t = T.width / T.height;
    double k = 0, dx = 0, dy = 0;
    // Fitting is bound by the width when the target is narrower than the picture, filling when it
    // is not. A 1600 × 900 picture in a 900 × 900 target gets k = 0.5625 when fitted, and k = 1
    // with dx = -350 when filled.
    const bool widthBound = (mode == ImageFillMode::aspectFit) == (t < a);
    if (widthBound) {
        k = T.width / sw;
        dy = (T.height - sh * k) / 2;
    } else {
        k = T.height / sh;
        dx = (T.width - sw * k) / 2;
    }
    return { T.x + dx, T.y + dy, sw * k, sh * k };
}

double CompositorGeometry::cinematicEase(double progress)
{
    // NaN has to be replaced first, because std::clamp would let it through.
    const double c = std::clamp(std::isnan(progress) ? 0.0 : progress, 0.0, 1.0);
    return c < 0.5 ? 16 * std::pow(c, 5) : 1 - std::pow(2 - 2 * c, 5) / 2;
}

double CompositorGeometry::cameraScaleAtTime(
    double t, std::span<const ZoomSegment> segments, double f)
{
    if (segments.empty())
        return 1;
    struct Entry {
        double scale, weight;
    };
    std::vector<Entry> entries;
    for (const ZoomSegment& segment : segments) {
        // The floor keeps the divisions below finite for a segment without easing.
        const double eIn = maxOf(0.0001, segment.easeIn);
        const double eOut = maxOf(0.0001, segment.easeOut);
        const double a = maxOf(0, segment.startTime - segment.easeIn);
        const double b = segment.endTime + segment.easeOut;
        if (t < a || t > b)
            continue;
        if (t < segment.startTime) {
            const double e = cinematicEase((t - a) / eIn);
            // The weight follows the easing: halfway in, with f = 0.5, the entry is scale 0.75
            // with weight 0.5.
            entries.push_back({ 1 + (f - 1) * e, e });
        } else if (t <= segment.endTime) {
            entries.push_back({ f, 1 });
        } else {
            const double e = cinematicEase((t - segment.endTime) / eOut);
            entries.push_back({ f + (1 - f) * e, 1 - e });
        }
    }
    if (entries.empty())
        return 1;
    // A lone segment gives its scale directly, since weighting would change nothing.
    if (entries.size() == 1)
        return entries.front().scale;
    double sum = 0, weights = 0;
    for (const Entry& entry : entries) {
        // Squaring favours the segment that is further into its zoom: { 0.5, 1 } and { 0.75, 0.5 }
        // blend to 0.6875 / 1.25 = 0.55. The floor keeps the sum of weights above zero.
        const double v = maxOf(0.0001, entry.weight * entry.weight);
        sum += entry.scale * v;
        weights += v;
    }
    return weights > 0 ? sum / weights : entries.front().scale;
}

double CompositorGeometry::cameraCornerRadius(double width, double height, CameraShape shape)
{
    const double m = minOf(width, height);
    switch (shape) {
    case CameraShape::squircle:
        return 0.22 * m;
    case CameraShape::circle:
        return m / 2;
    case CameraShape::roundedRect:
        return 0.12 * m;
    case CameraShape::rectangle:
        return 0;
    }
    return 0;
}

platform::Rect CompositorGeometry::cameraFrame(platform::Size renderSize,
    const CameraExportSettings& settings, platform::Size naturalSize, double s)
{
    const double W = renderSize.width, H = renderSize.height;
    const bool square
        = settings.shape == CameraShape::squircle || settings.shape == CameraShape::circle;
    // Squircle and circle are as high as they are wide; the other shapes keep the camera's own
    // proportions.
    const double q = square ? 1 : maxOf(1, naturalSize.height) / maxOf(1, naturalSize.width);
    const double bw = W * settings.widthFraction;
    const double bh = bw * q;
    const double w = bw * s, h = bh * s;
    const double cx = settings.centerNormalized.x * W;
    const double cy = (1 - settings.centerNormalized.y) * H;
    const double left = cx - bw / 2, right = cx + bw / 2;
    const double bottom = cy - bh / 2, top = cy + bh / 2;
    // The unscaled frame decides which edge is nearer, and that edge stays put while the frame
    // shrinks. With W = 1920, a frame from 1440 to 1824 is nearer the right, so at s = 0.5 it
    // starts at 1632 and still ends at 1824.
    double x = left < W - right ? left : right - w;
    double y = bottom < H - top ? bottom : top - h;
    x = maxOf(0, minOf(W - w, x));
    y = maxOf(0, minOf(H - h, y));
    return { x, y, w, h };
}

platform::Rect CompositorGeometry::centredScreen(
    platform::Size renderSize, platform::Size sourceSize)
{
    if (!(sourceSize.width > 0) || !(sourceSize.height > 0))
        return { 0, 0, renderSize.width, renderSize.height };
    // A source larger than the output gets a negative origin and is cropped evenly on both sides.
    return { (renderSize.width - sourceSize.width) / 2, (renderSize.height - sourceSize.height) / 2,
        sourceSize.width, sourceSize.height };
}

CompositorGeometry::StackPanes CompositorGeometry::verticalStackPanes(platform::Size renderSize)
{
    const double W = renderSize.width, H = renderSize.height;
    const double u = H / 1920;
    const double g = 8 * u;
    const double cameraHeight = 0.35 * H - g;
    const double screenHeight = 0.65 * H - g;
    StackPanes panes;
    // Half of g lies at the outer edges and a whole g between the panes: at H = 1920 the screen
    // spans 4 to 1244 and the camera 1252 to 1916.
    panes.camera = { g / 2, H - cameraHeight - g / 2, W - g, cameraHeight };
    panes.screen = { g / 2, g / 2, W - g, screenHeight };
    panes.cornerRadius = 16 * u;
    return panes;
}

platform::Rect CompositorGeometry::cursorContentRect(
    platform::Size renderSize, bool backgroundEnabled, double padding, platform::Size sourceSize)
{
    const platform::Rect whole = centredScreen(renderSize, sourceSize);
    if (!backgroundEnabled)
        return whole;
    const double p = padding * renderSize.height / 1080;
    const platform::Rect area(p, p, renderSize.width - 2 * p, renderSize.height - 2 * p);
    // These are the cases in which paddedScreen gives none; the test also keeps placement from
    // dividing by a zero height.
    if (area.width <= 0 || area.height <= 0 || sourceSize.width <= 0 || sourceSize.height <= 0)
        return whole; // the screen is drawn unpadded then
    return placement(sourceSize, area, ImageFillMode::aspectFit);
}

} // namespace qv

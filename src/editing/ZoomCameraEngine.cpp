/*
 * Works out the camera in two stages: targetFrame derives a frame from the segments, and evaluate
 * returns it as it is or lets the springs chase it. targetFrame first fills m_sorted, then tries a
 * pan between neighbouring segments, then takes the strongest segment, and falls back to the
 * identity. connectedTransitionFrame reads m_sorted, so it must run after that fill. The list
 * holds pointers into the caller's span and means nothing once the call is over, while the follow
 * state and the springs carry over to the next one. The static functions hold the geometry and
 * keep no state.
 */
#include "editing/ZoomCameraEngine.h"

#include "editing/Interpolation.h"
#include "editing/ZoomFunctions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

// Start order with a NaN start last, so the order stays a strict weak one on any input.
double startKey(const ZoomSegment* segment)
{
    return std::isnan(segment->startTime) ? std::numeric_limits<double>::infinity()
                                          : segment->startTime;
}

// One coordinate of a cubic Bézier curve from 0 to 1 with control values a and b. The same
// function serves x and y.
double sampleCubicBezier(double a, double b, double u)
{
    const double v = 1 - u;
    return 3 * a * v * v * u + 3 * b * v * u * u + u * u * u;
}

// The slope of sampleCubicBezier with respect to u, which the Newton steps in cubicBezier divide
// by.
double sampleCubicBezierDerivative(double a, double b, double u)
{
    const double v = 1 - u;
    return 3 * a * v * v + 6 * (b - a) * v * u + 3 * (1 - b) * u * u;
}

} // namespace

ZoomCameraEngine::ZoomCameraEngine(const ZoomCameraEngine& other)
    : m_followState(other.m_followState)
    , m_springScale(other.m_springScale)
    , m_springX(other.m_springX)
    , m_springY(other.m_springY)
    , m_lastSpringTime(other.m_lastSpringTime)
{
}

ZoomCameraEngine& ZoomCameraEngine::operator=(const ZoomCameraEngine& other)
{
    m_followState = other.m_followState;
    m_springScale = other.m_springScale;
    m_springX = other.m_springX;
    m_springY = other.m_springY;
    m_lastSpringTime = other.m_lastSpringTime;
    return *this;
}

bool ZoomCameraEngine::isSettled() const
{
    // Exact comparison works because stepSpring sets the value to the target and the velocity to 0
    // once both are close enough. A spring that is not initialized counts as still whatever its
    // value, since its next step jumps to the target.
    const auto still = [](const SpringState& spring, double rest) {
        return !spring.initialized || (spring.value == rest && spring.velocity == 0);
    };
    return m_followState == FollowState() && still(m_springScale, 1) && still(m_springX, 0)
        && still(m_springY, 0);
}

bool ZoomCameraEngine::sameState(const ZoomCameraEngine& other) const
{
    return m_followState == other.m_followState && m_springScale == other.m_springScale
        && m_springX == other.m_springX && m_springY == other.m_springY
        && m_lastSpringTime == other.m_lastSpringTime;
}

void ZoomCameraEngine::reset()
{
    m_followState = FollowState();
    m_springScale = { 1, 0, false };
    m_springX = {};
    m_springY = {};
    m_lastSpringTime.reset();
}

ZoomCameraFrame ZoomCameraEngine::evaluate(double time, std::span<const ZoomSegment> segments,
    std::span<const CursorPosition> cursorPositions, platform::Size renderSize,
    const ZoomCameraOptions& options)
{
    const ZoomCameraFrame target
        = targetFrame(time, segments, cursorPositions, renderSize, options);
    // The springs are loaded with the target but left uninitialized, so when smoothing is turned
    // on later the first frame jumps to its target and does not glide in from an old position.
    if (!options.useSpringSmoothing) {
        resetSpring(target);
        return target;
    }
    return springFrame(target, time, renderSize, options.zoomSmoothness);
}

ZoomCameraFrame ZoomCameraEngine::targetFrame(double time, std::span<const ZoomSegment> segments,
    std::span<const CursorPosition> cursorPositions, platform::Size renderSize,
    const ZoomCameraOptions& options)
{
    // Start order, equal starts in their given order: pointers in span order already break
    // ties that way, so a sort is needed only when the caller's order is not the start order.
    m_sorted.clear();
    for (const ZoomSegment& segment : segments)
        m_sorted.push_back(&segment);
    const auto byStart
        = [](const ZoomSegment* a, const ZoomSegment* b) { return startKey(a) < startKey(b); };
    if (!std::is_sorted(m_sorted.begin(), m_sorted.end(), byStart)) {
        std::sort(m_sorted.begin(), m_sorted.end(), [](const ZoomSegment* a, const ZoomSegment* b) {
            const double ka = startKey(a), kb = startKey(b);
            return ka < kb || (ka == kb && a < b);
        });
    }

    if (m_sorted.empty()) {
        resetFollowState();
        return ZoomCameraFrame::identity();
    }
    // Tried before the strongest segment is chosen, so during a pan between two segments neither
    // one's own strength decides the frame.
    if (options.connectZooms) {
        if (auto pan = connectedTransitionFrame(time, cursorPositions, renderSize, options))
            return *pan;
    }

    // The strongest segment; within 0.0001 the later start; then the earlier in start order.
    const ZoomSegment* best = nullptr;
    double bestStrength = 0;
    for (const ZoomSegment* segment : m_sorted) {
        const double strength = segmentStrength(*segment, time);
        // Written as a negation so that a NaN strength is skipped as well.
        if (!(strength > 0))
            continue;
        const bool ahead = !best || strength > bestStrength + 0.0001
            || (std::abs(strength - bestStrength) <= 0.0001
                && segment->startTime > best->startTime);
        if (ahead) {
            best = segment;
            bestStrength = strength;
        }
    }
    if (!best) {
        resetFollowState();
        return ZoomCameraFrame::identity();
    }
    return frame(*best, time, bestStrength, cursorPositions, renderSize, options, false);
}

// The eases lie outside the segment's own span. With start 5, end 8 and both eases 0.8, the zoom
// acts from 4.2 to 8.8 and is full from 5 to 8.
double ZoomCameraEngine::segmentStrength(const ZoomSegment& segment, double time)
{
    const double windowStart = std::max(0.0, segment.startTime - segment.easeIn);
    const double windowEnd = segment.endTime + segment.easeOut;
    if (time < windowStart || time > windowEnd)
        return 0;
    if (time < segment.startTime) {
        // The ease runs over the window's real length: a segment near the start of the
        // recording, whose window was cut at 0, still eases all the way up.
        const double length = std::max(0.0001, segment.startTime - windowStart);
        return zoomCubicEaseInOut((time - windowStart) / length);
    }
    if (time <= segment.endTime)
        return 1;
    return 1 - zoomCubicEaseInOut((time - segment.endTime) / std::max(0.0001, segment.easeOut));
}

// Looks for the first pair of neighbours, close enough in time, whose pan or hold covers this
// time. It returns nothing when no pair does, and targetFrame goes on to the single segments.
std::optional<ZoomCameraFrame> ZoomCameraEngine::connectedTransitionFrame(double time,
    std::span<const CursorPosition> cursorPositions, platform::Size renderSize,
    const ZoomCameraOptions& options)
{
    for (std::size_t i = 0; i + 1 < m_sorted.size(); ++i) {
        const ZoomSegment& current = *m_sorted[i];
        const ZoomSegment& next = *m_sorted[i + 1];
        const double gap = next.startTime - current.endTime;
        if (gap > options.connectedZoomGap)
            continue;
        double panStart, panEnd;
        // Take a pan of 0.5 s. If the first segment ends at 4 and the next starts at 5, the pan
        // runs from 4 to 4.5 and the view then holds until 5. If the first covers 2 to 6 and the
        // next starts at 5, the gap is -1 and the pan runs from 4.5 to 5, so it is finished when
        // the next segment begins. It cannot begin before the first segment does.
        if (gap >= 0) {
            panStart = current.endTime;
            panEnd = current.endTime + options.connectedPanDuration;
        } else {
            panStart = std::max(current.startTime, next.startTime - options.connectedPanDuration);
            panEnd = next.startTime;
        }
        if (panStart <= time && time <= panEnd) {
            const double u = (time - panStart) / std::max(0.0001, panEnd - panStart);
            // The curve moves early and settles slowly: about 24% of the way through the time, the
            // pan is already halfway.
            const double e = cubicBezier(0.1, 0.0, 0.2, 1.0, u);
            // Both ends are taken at fixed moments, not at the current time, so they stand still
            // while the pan runs. They are also both at full zoom, so the camera goes straight
            // from one view to the other without zooming out between them.
            const platform::Point fromFocus
                = resolvedFocus(current, current.endTime, cursorPositions);
            const platform::Point toFocus = resolvedFocus(next, next.startTime, cursorPositions);
            const AffineTransform a = zoomTransform(fromFocus, current.zoomLevel, 1, renderSize);
            const AffineTransform b = zoomTransform(toFocus, next.zoomLevel, 1, renderSize);
            const AffineTransform transform { lerp(a.a, b.a, e), lerp(a.b, b.b, e),
                lerp(a.c, b.c, e), lerp(a.d, b.d, e), lerp(a.tx, b.tx, e), lerp(a.ty, b.ty, e) };
            const double scale = lerp(current.zoomLevel, next.zoomLevel, e);
            return ZoomCameraFrame { scale, focus(transform, std::max(0.0001, scale), renderSize),
                transform, 1, next.id, true };
        }
        // The frame is asked for at the segment's start time, so the follow memory is stamped with
        // that moment. When playback reaches the segment, its times are not earlier and the memory
        // carries on.
        if (gap > 0 && panEnd < time && time < next.startTime) {
            // The pan is over before the next segment starts: hold its starting view.
            return frame(next, next.startTime, 1, cursorPositions, renderSize, options, true);
        }
    }
    return std::nullopt;
}

ZoomCameraFrame ZoomCameraEngine::frame(const ZoomSegment& segment, double time, double strength,
    std::span<const CursorPosition> cursorPositions, platform::Size renderSize,
    const ZoomCameraOptions& options, bool connected)
{
    // A following segment updates the follow state in this call, so making a frame is not free of
    // side effects.
    const platform::Point focusPoint
        = focusForSegment(segment, time, strength, cursorPositions, options);
    const AffineTransform transform
        = zoomTransform(focusPoint, segment.zoomLevel, strength, renderSize);
    // A zoom level of 2 at strength 0.5 gives 1.5. The focus reported with it is read back from
    // the transform, because a partial zoom does not yet have focusPoint at its centre.
    const double scale = 1 + (segment.zoomLevel - 1) * strength;
    return ZoomCameraFrame { scale, focus(transform, std::max(0.0001, scale), renderSize),
        transform, strength, segment.id, connected };
}

AffineTransform ZoomCameraEngine::zoomTransform(
    platform::Point focusPoint, double targetScale, double progress, platform::Size renderSize)
{
    const double w = renderSize.width, h = renderSize.height;
    // The negated tests also catch a NaN size.
    if (!(w > 0) || !(h > 0))
        return AffineTransform::identity();
    const double p = std::clamp(progress, 0.0, 1.0);
    const double s = std::max(1.0, targetScale);
    // The focus is clamped for the full zoom, not for the current progress, so the camera heads
    // for one fixed end view throughout.
    const platform::Point f = clampFocus(focusPoint, s);
    const double k = 1 + (s - 1) * p;
    // With width 1000, focus x 0.75 and scale 2, the full offset is 500 - 1500 = -1000, which puts
    // source x 750 at the centre, 500. At progress 0.5 the factor is 1.5 and the offset -500. Both
    // grow linearly, so the picture keeps covering the output all the way.
    return { k, 0, 0, k, (w / 2 - f.x * w * s) * p, (h / 2 - f.y * h * s) * p };
}

platform::Point ZoomCameraEngine::focus(
    const AffineTransform& transform, double scale, platform::Size renderSize)
{
    const double w = renderSize.width, h = renderSize.height;
    if (!(w > 0) || !(h > 0) || !(scale > 0))
        return { 0.5, 0.5 };
    // The inverse of zoomTransform's offset: with width 1000, scale 2 and tx -1000 this gives (500
    // + 1000) / 2000 = 0.75.
    return clampFocus(
        { (w / 2 - transform.tx) / (scale * w), (h / 2 - transform.ty) / (scale * h) },
        std::max(1.0, scale));
}

platform::Point ZoomCameraEngine::clampFocus(platform::Point point, double scale)
{
    const double s = std::max(1.0, scale);
    // Half of the visible share of the picture. At scale 2 the focus may lie from 0.25 to 0.75; at
    // scale 1 only 0.5 is left, because the whole picture is in view.
    const double half = 1 / (2 * s);
    return { std::max(half, std::min(1 - half, point.x)),
        std::max(half, std::min(1 - half, point.y)) };
}

// The curve is given by a parameter u, not by x, so the u whose x equals t has to be found first.
// Newton's method does this quickly, and bisection finishes the job where Newton stalls or strays.
double ZoomCameraEngine::cubicBezier(double x1, double y1, double x2, double y2, double t)
{
    const double x = std::clamp(t, 0.0, 1.0);
    double u = x;
    for (int i = 0; i < 8; ++i) {
        const double err = sampleCubicBezier(x1, x2, u) - x;
        const double d = sampleCubicBezierDerivative(x1, x2, u);
        // Stops when close enough, or when the slope is so flat that dividing by it would throw u
        // far away.
        if (std::abs(err) < 1e-6 || std::abs(d) < 1e-6)
            break;
        u -= err / d;
    }
    double lo = 0, hi = 1;
    u = std::clamp(u, 0.0, 1.0);
    // If Newton has converged, the first check ends this loop at once. Otherwise each round halves
    // the range, which relies on x rising with u, as it does for x1 and x2 between 0 and 1.
    for (int i = 0; i < 10; ++i) {
        const double xe = sampleCubicBezier(x1, x2, u);
        if (std::abs(xe - x) < 1e-6)
            break;
        if (xe < x)
            lo = u;
        else
            hi = u;
        u = (lo + hi) / 2;
    }
    return sampleCubicBezier(y1, y2, u);
}

} // namespace qv

// The zoom camera's focus (a fixed point, the cursor at the segment's start, or the cursor
// followed through a safe zone) and its spring smoothing.

#include "editing/ZoomCameraEngine.h"

#include "editing/ZoomFunctions.h"

#include <algorithm>
#include <cmath>

namespace qv {

// A focus point set on the segment wins over the cursor, and the centre stands in when there is no
// cursor position. It leaves the follow state alone, so a connected pan can ask for both of its
// ends without disturbing it.
platform::Point ZoomCameraEngine::resolvedFocus(
    const ZoomSegment& segment, double time, std::span<const CursorPosition> cursorPositions) const
{
    if (segment.focusPoint)
        return clampFocus(*segment.focusPoint, segment.zoomLevel);
    return clampFocus(cursorPosition(time, cursorPositions).value_or(platform::Point { 0.5, 0.5 }),
        segment.zoomLevel);
}

platform::Point ZoomCameraEngine::focusForSegment(const ZoomSegment& segment, double time,
    double strength, std::span<const CursorPosition> cursorPositions,
    const ZoomCameraOptions& options)
{
    // Where the segment looks when it starts: its focus point or the cursor at that moment.
    const platform::Point base = resolvedFocus(segment, segment.startTime, cursorPositions);
    if (!segment.followCursor) {
        // A fixed segment has no use for the memory, but one left by another segment must go, or
        // that segment would later resume from an outdated focus.
        resetFollowIfNeeded(segment.id, time);
        return clampFocus(base, segment.zoomLevel);
    }
    return cursorFollowFocus(segment, time, strength, base, cursorPositions, options);
}

void ZoomCameraEngine::resetFollowIfNeeded(const Uuid& activeSegmentID, double time)
{
    // The 0.001 s of slack absorbs rounding in the times: after 5.0, a time of 4.9995 still counts
    // as going forward, while 4.99 starts afresh.
    if (m_followState.activeSegmentID != activeSegmentID || time + 0.001 < m_followState.lastTime)
        resetFollowState();
}

// Moves the remembered focus only as far as the cursor forces it to, and returns it. The memory
// belongs to one segment and to times that run forward.
platform::Point ZoomCameraEngine::cursorFollowFocus(const ZoomSegment& segment, double time,
    double strength, platform::Point baseFocus, std::span<const CursorPosition> cursorPositions,
    const ZoomCameraOptions& options)
{
    const platform::Point base = clampFocus(baseFocus, segment.zoomLevel);
    // At almost no zoom the memory is dropped, so a segment begins from its base focus each time
    // it eases in.
    if (strength < 0.01) {
        resetFollowState();
        return base;
    }
    const bool steppedBack = m_followState.initialized && time + 0.001 < m_followState.lastTime;
    // Starts the memory at the base focus but leaves it uninitialized until a cursor position has
    // actually been followed.
    if (m_followState.activeSegmentID != segment.id || steppedBack)
        m_followState = FollowState { false, segment.id, time, base, base, false };

    const std::optional<platform::Point> cursor = cursorPosition(time, cursorPositions);
    // Without a cursor position the view stays where it was last and does not jump back to the
    // base.
    if (!cursor)
        return m_followState.initialized ? m_followState.focus : base;
    if (strength >= 0.99)
        m_followState.reachedFullZoom = true;
    // Strength is below 0.99 both while easing in and while easing out; reachedFullZoom tells the
    // two apart. On the way out the last followed focus is held, so cursor movement no longer
    // shifts the picture.
    if (options.freezeFocusDuringZoomOut && m_followState.reachedFullZoom && strength < 0.99)
        return m_followState.frozenFocus;

    const platform::Point current = m_followState.initialized ? m_followState.focus : base;
    // The safe zone is measured at the segment's full zoom level, not at the scale reached so far.
    const platform::Point moved = recenterFocusWhenCursorLeavesSafeZone(
        current, *cursor, segment.zoomLevel, options.safeZoneRatio);
    m_followState.initialized = true;
    m_followState.activeSegmentID = segment.id;
    m_followState.lastTime = time;
    m_followState.focus = moved;
    m_followState.frozenFocus = moved;
    return moved;
}

platform::Point ZoomCameraEngine::recenterFocusWhenCursorLeavesSafeZone(
    platform::Point c, platform::Point p, double zoomScale, double safeZoneRatio)
{
    const double half = 1 / (2 * std::max(1.0, zoomScale));
    // At zoom 2 and ratio 0.2, half is 0.25 and the margin 0.1, so around a focus of 0.5 the
    // cursor is free from 0.35 to 0.65. At 0.6 the focus stays; at 0.7 it moves to 0.7; at 0.9 it
    // is clamped to 0.75. Capping the ratio at 0.49 keeps the margin below half, so the zone
    // cannot vanish.
    const double margin = 2 * half * std::clamp(safeZoneRatio, 0.0, 0.49);
    const double x = (c.x - half + margin <= p.x && p.x <= c.x + half - margin) ? c.x : p.x;
    const double y = (c.y - half + margin <= p.y && p.y <= c.y + half - margin) ? c.y : p.y;
    return clampFocus({ x, y }, zoomScale);
}

void ZoomCameraEngine::resetSpring(const ZoomCameraFrame& frame)
{
    m_springScale = { frame.scale, 0, false };
    m_springX = { frame.transform.tx, 0, false };
    m_springY = { frame.transform.ty, 0, false };
    m_lastSpringTime.reset();
}

ZoomCameraFrame ZoomCameraEngine::springFrame(
    const ZoomCameraFrame& target, double time, platform::Size renderSize, double smoothness)
{
    double deltaMs;
    // On the first call or a step back in time the springs are marked uninitialized, which makes
    // stepSpring jump to the target; the delta set here then has no effect.
    if (!m_lastSpringTime || time < *m_lastSpringTime) {
        deltaMs = 1000.0 / 60.0;
        m_springScale.initialized = m_springX.initialized = m_springY.initialized = false;
    } else {
        deltaMs = (time - *m_lastSpringTime) * 1000;
    }
    m_lastSpringTime = time;
    const SpringConfig config = springConfig(smoothness);
    // Scale and both offsets are separate springs with the same settings, so they respond at the
    // same pace. The focus is then worked out from the smoothed transform, to match what is shown.
    const double scale = stepSpring(m_springScale, target.scale, deltaMs, config);
    const double x = stepSpring(m_springX, target.transform.tx, deltaMs, config);
    const double y = stepSpring(m_springY, target.transform.ty, deltaMs, config);
    const AffineTransform transform { scale, 0, 0, scale, x, y };
    return ZoomCameraFrame { scale, focus(transform, std::max(0.0001, scale), renderSize),
        transform, target.strength, target.activeSegmentID, target.isConnectedTransition };
}

ZoomCameraEngine::SpringConfig ZoomCameraEngine::springConfig(double smoothness)
{
    const double s = std::clamp(smoothness, 0.01, 1.0);
    // Stiffness times mass is 100 for every smoothness, so the damping ratio stays at 21 / (2 *
    // 10) = 1.05, just past critical. Smoothness changes only the speed: the natural frequency is
    // 5 / s, 10 at 0.5 and 5 at 1.
    return { 100 / (2 * s), 21, 2 * s, 0.0005, 0.015 };
}

// Advances one spring by the elapsed time, stores its new value and velocity, and returns the
// value.
double ZoomCameraEngine::stepSpring(
    SpringState& state, double target, double deltaMs, const SpringConfig& config)
{
    // A long pause counts as at most 80 ms, so the camera glides on after it and does not leap.
    const double dt = std::clamp(deltaMs, 1.0, 80.0);
    // A value that is no longer finite is treated like a new spring, which stops it from spoiling
    // later frames.
    if (!state.initialized || !std::isfinite(state.value)) {
        state = { target, 0, true };
        return target;
    }
    if (std::abs(target - state.value) <= config.restDelta
        && std::abs(state.velocity) <= config.restSpeed) {
        state.value = target;
        state.velocity = 0;
        return target;
    }
    const double omega0 = std::sqrt(config.stiffness / config.mass);
    const double zeta = config.damping / (2 * std::sqrt(config.stiffness * config.mass));
    const double seconds = dt / 1000;
    const double delta = target - state.value;
    // The solver tracks the distance from value to target, which shrinks as the value approaches,
    // so its speed is the negative of the spring's velocity.
    const double x = resolveSpringPosition(seconds, target, delta, -state.velocity, zeta, omega0);
    const bool passed
        = (state.value <= target && target < x) || (x < target && target <= state.value);
    // A spring without oscillation should come to rest at the target, so if carried-over velocity
    // takes it across, it stops there.
    if (zeta >= 1 && passed) {
        state.value = target;
        state.velocity = 0;
        return target;
    }
    // The velocity comes from a second solution 0.0001 s later, the difference divided by that
    // interval, which saves a separate derivative formula for each damping case.
    const double x2
        = resolveSpringPosition(seconds + 0.0001, target, delta, -state.velocity, zeta, omega0);
    const double v = (x2 - x) / 0.0001;
    if (std::abs(target - x) <= config.restDelta && std::abs(v) <= config.restSpeed) {
        state.value = target;
        state.velocity = 0;
        return target;
    }
    state.value = x;
    state.velocity = v;
    return x;
}

// Uses the exact solution of a damped spring, not small integration steps, so accuracy does not
// depend on the frame rate. The branches cover oscillating, critical and overdamped springs.
double ZoomCameraEngine::resolveSpringPosition(double t, double target, double initialDelta,
    double initialVelocity, double dampingRatio, double undampedAngularFrequency)
{
    const double d = initialDelta, u = initialVelocity, zeta = dampingRatio;
    const double w0 = undampedAngularFrequency;
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        return target
            - std::exp(-zeta * w0 * t)
            * (((u + zeta * w0 * d) / wd) * std::sin(wd * t) + d * std::cos(wd * t));
    }
    // Close to a ratio of 1, wd goes to 0 and the formula below would divide by it, so this range
    // has a form of its own.
    if (std::abs(zeta - 1) < 0.0001)
        return target - std::exp(-w0 * t) * (d + (u + w0 * d) * t);
    const double wd = w0 * std::sqrt(zeta * zeta - 1);
    // The cap keeps sinh and cosh from overflowing to infinity for stiff springs or long times.
    const double g = std::min(wd * t, 300.0);
    return target
        - std::exp(-zeta * w0 * t) * ((u + zeta * w0 * d) * std::sinh(g) + wd * d * std::cosh(g))
        / wd;
}

} // namespace qv

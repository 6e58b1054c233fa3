/*
 * Turns clicks and cursor positions into a moving crop and renders frames through it. Click and
 * cursor calls set a target scale and anchor; updateAnimation moves the current values towards
 * them, and processedPixelBuffer draws the crop that follows from those values. Rendering does not
 * advance the animation, so updateAnimation has to run for each frame that should show movement.
 * Methods ending in Locked, and toNormalizedTopLeft, expect the caller to hold m_mutex, which is
 * not recursive.
 */
#include "recording/ZoomRenderer.h"

#include "platform/core/Console.h"
#include "platform/core/HostClock.h"
#include "platform/writer/AssetWriterError.h"
#include "platform/writer/PixelBufferScaler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace qv {

namespace {

constexpr int kPoolSize = 6;

double clamp01(double v)
{
    return std::max(0.0, std::min(1.0, v));
}

// Casting a double outside the range of long long is undefined, so infinities, NaN and magnitudes
// from 9e18 print as 0. The fraction is cut off: 12.9 gives 12.
std::string whole(double v)
{
    return std::isfinite(v) && std::fabs(v) < 9e18 ? std::to_string(static_cast<long long>(v))
                                                   : "0";
}

} // namespace

ZoomRenderer::ZoomRenderer(Clock clock)
    : m_clock(clock ? std::move(clock)
                    : Clock([] { return platform::HostClock::nowNanoseconds() / 1e9; }))
{
}

// Defined here because the header only forward-declares PixelBufferScaler, and unique_ptr needs
// the complete type to delete it.
ZoomRenderer::~ZoomRenderer() = default;

void ZoomRenderer::setCaptureFrame(platform::Size size, platform::Point origin)
{
    std::lock_guard lock(m_mutex);
    m_captureSize = size;
    m_captureOrigin = origin;
    m_captureFrameSet = true;
    if (m_debugEnabled)
        platform::consoleLine("🔎 ZoomRenderer.setCaptureFrame size=" + whole(size.width) + "x"
            + whole(size.height) + " origin=(" + whole(origin.x) + "," + whole(origin.y) + ")");
}

std::optional<platform::Rect> ZoomRenderer::captureFrame() const
{
    std::lock_guard lock(m_mutex);
    if (!m_captureFrameSet)
        return std::nullopt;
    return platform::Rect(m_captureOrigin, m_captureSize);
}

// Disabling shows the whole frame at the next crop, without easing, because cropRectLocked tests
// the flag first; a gradual way out goes through zoomOutLocked, which keeps the flag on.
void ZoomRenderer::setClickZoom(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_clickZoomEnabled = enabled;
    if (!enabled)
        m_zoomScaleTarget = 1.0;
    if (m_debugEnabled)
        platform::consoleLine(
            std::string("🔎 ZoomRenderer.setClickZoom enabled=") + (enabled ? "true" : "false"));
}

bool ZoomRenderer::isClickZoomEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_clickZoomEnabled;
}

#define QV_FLAG(setter, getter, field)                                                             \
    void ZoomRenderer::setter(bool value)                                                          \
    {                                                                                              \
        std::lock_guard lock(m_mutex);                                                             \
        field = value;                                                                             \
    }                                                                                              \
    bool ZoomRenderer::getter() const                                                              \
    {                                                                                              \
        std::lock_guard lock(m_mutex);                                                             \
        return field;                                                                              \
    }
QV_FLAG(setFollowCursor, followsCursor, m_followCursorEnabled)
QV_FLAG(setHUDEnabled, isHUDEnabled, m_hudEnabled)
QV_FLAG(setHUDIncludeInRecording, isHUDIncludedInRecording, m_hudIncludeInRecording)
QV_FLAG(setDebugEnabled, isDebugEnabled, m_debugEnabled)
#undef QV_FLAG

void ZoomRenderer::setZoomStrength(int level)
{
    std::lock_guard lock(m_mutex);
    m_maxZoomScale = level == 0 ? 1.6 : level == 2 ? 3.0 : 2.25;
    m_zoomScaleTarget = std::min(m_zoomScaleTarget, m_maxZoomScale);
    // A lower maximum shows at once, since cropRectLocked caps the scale; a higher one is
    // approached by updateAnimation.
    if (m_clickZoomEnabled)
        m_zoomScaleTarget = m_maxZoomScale;
}

void ZoomRenderer::setZoomEase(double duration)
{
    std::lock_guard lock(m_mutex);
    m_zoomEaseInDuration = std::clamp(duration, 0.05, 1.5);
}

void ZoomRenderer::setZoomSpeed(double speed)
{
    std::lock_guard lock(m_mutex);
    m_zoomApproachSpeed = std::clamp(speed, 0.5, 10.0);
}

void ZoomRenderer::setFollowSmoothness(double smoothness)
{
    std::lock_guard lock(m_mutex);
    m_anchorApproachSpeed = std::clamp(smoothness, 0.5, 20.0);
}

// Flips the y axis and clamps, so a point outside the area lands on its nearest edge. With origin
// (100,50) and size 800x600, the point (300,500) gives x = 200/800 = 0.25 and y = 1 - 450/600 =
// 0.25. Without a usable size the answer is the centre.
platform::Point ZoomRenderer::toNormalizedTopLeft(platform::Point p) const
{
    if (!(m_captureSize.width > 0 && m_captureSize.height > 0))
        return { 0.5, 0.5 };
    const double x = (p.x - m_captureOrigin.x) / std::max(1.0, m_captureSize.width);
    const double y = 1.0 - (p.y - m_captureOrigin.y) / std::max(1.0, m_captureSize.height);
    return { clamp01(x), clamp01(y) };
}

void ZoomRenderer::updateCursor(platform::Point screenPoint)
{
    std::lock_guard lock(m_mutex);
    // Stored even when following is off, so that updateAnimation has a position to use once it is
    // turned on.
    m_cursor = toNormalizedTopLeft(screenPoint);
    if (m_followCursorEnabled) {
        m_anchorTarget = m_cursor;
        if (m_debugEnabled) {
            char line[96];
            std::snprintf(line, sizeof line,
                "🖱️ ZoomRenderer.updateCursor cursorTL=(%.3f,%.3f)", m_cursor.x, m_cursor.y);
            platform::consoleLine(line);
        }
    }
}

// Sets the current anchor as well as its target, so the view does not pan to the click; at scale 1
// that jump is unseen. The ease starts from the current scale, so a trigger in mid-zoom continues
// without a jump in size.
void ZoomRenderer::triggerLocked(platform::Point p)
{
    m_anchorTarget = p;
    m_anchorCurrent = p;
    m_clickZoomEnabled = true;
    m_zoomScaleTarget = m_maxZoomScale;
    m_zoomAnimFromScale = std::max(1.0, m_zoomScaleCurrent);
    m_zoomAnimToScale = m_maxZoomScale;
    // Frame timestamps are later measured against this clock value, so both must count seconds
    // from the same origin.
    m_zoomAnimStartTime = m_clock();
    m_zoomAnimActive = true;
    m_anchorHoldUntil = m_zoomAnimStartTime + 0.1;
}

// Returns false, changing nothing, when there is no zoom to leave; the toggles then zoom in.
// Testing the target too means that a toggle right after a trigger, with the scale still near 1,
// turns back. A toggle during the way out restarts that ease instead of zooming in.
bool ZoomRenderer::zoomOutLocked()
{
    if (!(m_zoomScaleTarget > 1.05 || m_zoomScaleCurrent > 1.05))
        return false;
    // The crop needs this flag to show the way out; updateAnimation clears it on arrival.
    m_clickZoomEnabled = true;
    m_zoomScaleTarget = 1.0;
    m_zoomAnimFromScale = m_zoomScaleCurrent;
    m_zoomAnimToScale = 1.0;
    m_zoomAnimStartTime = m_clock();
    m_zoomAnimActive = true;
    m_anchorHoldUntil = m_zoomAnimStartTime + 0.08;
    return true;
}

void ZoomRenderer::triggerClickZoom(platform::Point normalizedTL)
{
    std::lock_guard lock(m_mutex);
    triggerLocked(normalizedTL);
}

void ZoomRenderer::endClickZoom()
{
    std::lock_guard lock(m_mutex);
    zoomOutLocked();
}

void ZoomRenderer::toggleClickZoom(platform::Point normalizedTL)
{
    std::lock_guard lock(m_mutex);
    if (!zoomOutLocked())
        triggerLocked(normalizedTL);
}

void ZoomRenderer::toggleClickZoomAtScreenPoint(platform::Point screenPoint)
{
    std::lock_guard lock(m_mutex);
    if (!zoomOutLocked())
        triggerLocked(toNormalizedTopLeft(screenPoint));
}

double ZoomRenderer::smoothingAlpha(double dt, double halfLife)
{
    if (halfLife <= 0)
        return 1.0;
    return clamp01(1.0 - std::pow(0.5, dt / halfLife));
}

void ZoomRenderer::updateAnimation(std::optional<platform::MediaTime> frameTimestamp)
{
    std::lock_guard lock(m_mutex);
    const double t
        = frameTimestamp && frameTimestamp->isValid() ? frameTimestamp->seconds() : m_clock();
    // Zero marks that no step has run; the first one then has dt 0 instead of the whole time since
    // the clock's origin.
    if (m_lastTimestampSec == 0)
        m_lastTimestampSec = t;
    // Timestamps that run backwards count as no time, and a long gap as 0.2 s, which moves the
    // anchor at most about 68% of its way at the 0.12 half-life.
    const double dt = std::min(0.2, std::max(0.0, t - m_lastTimestampSec));
    m_lastTimestampSec = t;
    if (m_followCursorEnabled && m_anchorHoldUntil <= t)
        m_anchorTarget = m_cursor;
    const double a = smoothingAlpha(dt, m_anchorHalfLife);
    m_anchorCurrent.x += (m_anchorTarget.x - m_anchorCurrent.x) * a;
    m_anchorCurrent.y += (m_anchorTarget.y - m_anchorCurrent.y) * a;
    // A started zoom follows a timed curve measured from its start, so the cap on dt does not slow
    // it. Otherwise the scale drifts to its target by half-lives, for example after
    // setZoomStrength.
    if (m_zoomAnimActive) {
        const double d = std::max(0.05, m_zoomEaseInDuration);
        double u = (t - m_zoomAnimStartTime) / d;
        if (u >= 1) {
            u = 1;
            m_zoomAnimActive = false;
        }
        // Smoothstep, flat at both ends. From 1.0 to 2.25 at u = 0.25, e is 0.0625 * 2.5 = 0.15625
        // and the scale about 1.195.
        const double e = u * u * (3 - 2 * u);
        m_zoomScaleCurrent = m_zoomAnimFromScale + e * (m_zoomAnimToScale - m_zoomAnimFromScale);
    } else {
        m_zoomScaleCurrent
            += (m_zoomScaleTarget - m_zoomScaleCurrent) * smoothingAlpha(dt, m_scaleHalfLife);
    }
    if (m_zoomScaleTarget <= 1.0 && m_zoomScaleCurrent <= 1.001) {
        m_zoomScaleCurrent = 1.0;
        m_clickZoomEnabled = false;
    }
}

bool ZoomRenderer::isAnimating() const
{
    std::lock_guard lock(m_mutex);
    return m_zoomAnimActive || std::fabs(m_zoomScaleCurrent - m_zoomScaleTarget) > 0.01
        || std::fabs(m_anchorCurrent.x - m_anchorTarget.x)
            + std::fabs(m_anchorCurrent.y - m_anchorTarget.y)
        > 0.005;
}

ZoomRenderer::State ZoomRenderer::state() const
{
    std::lock_guard lock(m_mutex);
    return { m_zoomScaleCurrent, m_zoomScaleTarget, m_maxZoomScale, m_zoomEaseInDuration,
        m_anchorCurrent, m_anchorTarget, m_cursor, m_clickZoomEnabled, m_zoomAnimActive };
}

// Centres a window of 1/s of the frame on the anchor, then pushes it back inside the edges. For
// 1920x1080 at scale 2 and anchor (0.1,0.5), cx = 192 is raised to 480, giving the crop (0,270) of
// 960x540.
platform::Rect ZoomRenderer::cropRectLocked(double W, double H) const
{
    if (!m_clickZoomEnabled)
        return { 0, 0, W, H };
    const double s = std::max(1.0, std::min(m_maxZoomScale, m_zoomScaleCurrent));
    if (s <= 1.001)
        return { 0, 0, W, H };
    const double ax = clamp01(m_anchorCurrent.x), ay = clamp01(m_anchorCurrent.y);
    double cx = ax * W, cy = H - ay * H;
    const double cw = W / s, ch = H / s, hw = cw / 2, hh = ch / 2;
    cx = std::max(hw, std::min(W - hw, cx));
    cy = std::max(hh, std::min(H - hh, cy));
    return { cx - hw, cy - hh, cw, ch };
}

platform::Rect ZoomRenderer::cropRect(double width, double height) const
{
    std::lock_guard lock(m_mutex);
    return cropRectLocked(width, height);
}

// Only cropRect takes the lock, so cursor and click calls do not wait while pixels are scaled. The
// pool and scaler are used without it, which is why one thread at a time may render.
platform::PixelBufferRef ZoomRenderer::processedPixelBuffer(
    const platform::PixelBufferRef& frame, bool)
{
    if (!frame || frame->isEmpty())
        return nullptr;
    const int w = frame->width(), h = frame->height();
    if (!m_pool || m_pool->width() != w || m_pool->height() != h) {
        m_pool = std::make_unique<platform::PixelBufferPool>(w, h, kPoolSize);
        m_scaler = std::make_unique<platform::PixelBufferScaler>(w, h);
    }
    platform::PixelBufferRef out = m_pool->acquire();
    if (!out)
        return nullptr;
    const platform::Rect crop = cropRect(w, h);
    // An unzoomed frame is still copied, so the caller gets a pool buffer in either case.
    if (crop.width >= w && crop.height >= h) {
        out->copyFrom(frame->data(), frame->stride());
        return out;
    }
    // Image space has its origin at the bottom left; the buffer's rows run from the top.
    const int x = static_cast<int>(std::lround(crop.x));
    // For h = 1080, a crop at y = 540 of height 540 touches the top of the image and starts at row
    // 0.
    const int y = static_cast<int>(std::lround(h - (crop.y + crop.height)));
    try {
        m_scaler->scaleInto(*frame, x, y, static_cast<int>(std::lround(crop.width)),
            static_cast<int>(std::lround(crop.height)), *out);
    } catch (const platform::AssetWriterError&) {
        return nullptr;
    }
    return out;
}

} // namespace qv

#pragma once
// The live click zoom of one recording: a zoom scale and an anchor (the top-left normalised
// point the zoom centres on), the targets they move towards, the operations that set them,
// the per-frame animation step, and the frame output that crops the frame around the anchor
// and scales it back to the whole frame into pooled BGRA buffers.
// Thread: any; every operation holds the renderer's lock, so the main thread's cursor and
// click calls and the window pump's animation steps and frames each see a whole state. Frames
// are rendered by one thread at a time (the pump's queue).

#include "platform/core/Geometry.h"
#include "platform/core/MediaTime.h"
#include "platform/core/PixelBuffer.h"
#include "platform/core/PixelBufferPool.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qv::platform {
class PixelBufferScaler;
}

namespace qv {

class ZoomRenderer {
public:
    // Seconds on the host clock; the animation and the operations that start one read it.
    using Clock = std::function<double()>;

    explicit ZoomRenderer(Clock clock = {});
    ~ZoomRenderer();
    ZoomRenderer(const ZoomRenderer&) = delete;
    ZoomRenderer& operator=(const ZoomRenderer&) = delete;

    // The captured area, in global screen points (origin at the bottom left).
    void setCaptureFrame(platform::Size size, platform::Point origin);
    std::optional<platform::Rect> captureFrame() const;

    void setClickZoom(bool enabled);
    bool isClickZoomEnabled() const;
    void setFollowCursor(bool enabled);
    bool followsCursor() const;
    void setHUDEnabled(bool enabled);
    bool isHUDEnabled() const;
    void setHUDIncludeInRecording(bool include);
    bool isHUDIncludedInRecording() const;
    void setDebugEnabled(bool enabled);
    bool isDebugEnabled() const;
    void setZoomStrength(int level);
    void setZoomEase(double duration);
    void setZoomSpeed(double speed);
    void setFollowSmoothness(double smoothness);

    void updateCursor(platform::Point screenPoint);
    void triggerClickZoom(platform::Point normalizedTL);
    void endClickZoom();
    void toggleClickZoom(platform::Point normalizedTL);
    void toggleClickZoomAtScreenPoint(platform::Point screenPoint);

    void updateAnimation(std::optional<platform::MediaTime> frameTimestamp = std::nullopt);
    bool isAnimating() const;

    // The frame as the zoom shows it, in a buffer of the renderer's pool of the frame's size;
    // nothing when no buffer could be had or the frame could not be scaled.
    platform::PixelBufferRef processedPixelBuffer(
        const platform::PixelBufferRef& frame, bool includeHUD);

    struct State {
        double scaleCurrent, scaleTarget, maxScale, easeDuration;
        platform::Point anchorCurrent, anchorTarget, cursor;
        bool clickZoomEnabled, animating;
    };
    State state() const;
    // The region of a width × height frame that the current state shows, in image space
    // (origin at the bottom left); the whole frame when nothing is zoomed.
    platform::Rect cropRect(double width, double height) const;

    static double smoothingAlpha(double dt, double halfLife);

private:
    platform::Point toNormalizedTopLeft(platform::Point screenPoint) const;
    void triggerLocked(platform::Point normalizedTL);
    bool zoomOutLocked();
    platform::Rect cropRectLocked(double width, double height) const;

    Clock m_clock;
    mutable std::mutex m_mutex;
    platform::Size m_captureSize;
    platform::Point m_captureOrigin;
    bool m_captureFrameSet = false;
    bool m_clickZoomEnabled = false;
    bool m_followCursorEnabled = false;
    bool m_hudEnabled = false;
    bool m_hudIncludeInRecording = false;
    bool m_debugEnabled = false;
    double m_zoomScaleCurrent = 1.0;
    double m_zoomScaleTarget = 1.0;
    platform::Point m_anchorCurrent { 0.5, 0.5 };
    platform::Point m_anchorTarget { 0.5, 0.5 };
    platform::Point m_cursor { 0.5, 0.5 };
    double m_lastTimestampSec = 0;
    bool m_zoomAnimActive = false;
    double m_zoomAnimStartTime = 0;
    double m_zoomAnimFromScale = 1.0;
    double m_zoomAnimToScale = 1.0;
    double m_anchorHoldUntil = 0;
    double m_maxZoomScale = 2.25;
    double m_zoomApproachSpeed = 3.0;
    double m_anchorApproachSpeed = 6.0;
    double m_zoomEaseInDuration = 0.45;
    double m_anchorHalfLife = 0.12;
    double m_scaleHalfLife = 0.12;

    // Frame output: touched only by the rendering thread.
    std::unique_ptr<platform::PixelBufferPool> m_pool;
    std::unique_ptr<platform::PixelBufferScaler> m_scaler;
};

} // namespace qv

#pragma once
// The zoom camera: for a time, the zoom factor, focus and picture transform from a recording's
// zoom segments and recorded cursor samples. It keeps state between calls (the followed focus,
// and springs when smoothing is on), so one engine is asked for the successive times of one
// playback or one export; times that step back restart the follow and snap the springs.
//
// Thread: one consumer on one thread (the preview's on the main thread, a compositor's on its
// render queue); no locks, nothing shared. evaluate() copies neither segments nor samples: it
// keeps a reused list of pointers to the segments in start order.

#include "editing/AffineTransform.h"
#include "editing/ZoomCameraFrame.h"
#include "editing/ZoomCameraOptions.h"
#include "model/CursorPosition.h"
#include "model/Uuid.h"
#include "model/ZoomSegment.h"
#include "platform/core/Geometry.h"

#include <optional>
#include <span>
#include <vector>

namespace qv {

class ZoomCameraEngine {
public:
    // Memory of the cursor-following focus of one segment.
    struct FollowState {
        bool initialized = false; // a followed focus exists for activeSegmentID
        std::optional<Uuid> activeSegmentID;
        double lastTime = 0;
        platform::Point focus { 0.5, 0.5 };
        platform::Point frozenFocus { 0.5, 0.5 }; // held while the segment zooms out
        bool reachedFullZoom = false; // strength has reached 0.99 since the memory began
        bool operator==(const FollowState&) const = default;
    };

    ZoomCameraEngine() = default;
    // A copy goes on from the same state (its scratch list of segments is not copied: each
    // evaluation makes it anew).
    ZoomCameraEngine(const ZoomCameraEngine& other);
    ZoomCameraEngine& operator=(const ZoomCameraEngine& other);

    // Back to the state of a new engine.
    void reset();
    // Whether the two engines are in one state: the same times and segments give both the same
    // frames from now on.
    bool sameState(const ZoomCameraEngine& other) const;
    // Whether the engine rests at no zoom: no followed focus, and the springs (if they ran) at
    // the identity and still. Evaluating times at which no segment acts then changes nothing but
    // the springs' last time.
    bool isSettled() const;

    // The frame at `time`. Segments may come in any order (equal starts keep their given order);
    // the cursor samples must be ordered by timestamp.
    ZoomCameraFrame evaluate(double time, std::span<const ZoomSegment> segments,
        std::span<const CursorPosition> cursorPositions, platform::Size renderSize,
        const ZoomCameraOptions& options = ZoomCameraOptions::preview());

    const FollowState& followState() const { return m_followState; }

    // The zoom by `targetScale` (at least 1) about `focus` (clamped to the picture), `progress`
    // (0...1) of the way from none to full, in the units of the render size.
    static AffineTransform zoomTransform(
        platform::Point focus, double targetScale, double progress, platform::Size renderSize);
    // The normalised source point that a transform with this factor puts at the output centre.
    static platform::Point focus(
        const AffineTransform& transform, double scale, platform::Size renderSize);
    // Keeps the view zoomed by `scale` inside the picture.
    static platform::Point clampFocus(platform::Point point, double scale);
    // 0...1: how far the segment's zoom is in force at `time`.
    static double segmentStrength(const ZoomSegment& segment, double time);
    // The timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1), read as y for x = t.
    static double cubicBezier(double x1, double y1, double x2, double y2, double t);
    // Where the followed focus goes: it stays while the cursor is inside the visible area less
    // the safe margin, and re-centres on the cursor, axis by axis, when it leaves.
    static platform::Point recenterFocusWhenCursorLeavesSafeZone(platform::Point currentFocus,
        platform::Point cursorFocus, double zoomScale, double safeZoneRatio);

private:
    struct SpringState {
        double value = 0;
        double velocity = 0; // per second
        bool initialized = false;
        bool operator==(const SpringState&) const = default;
    };
    struct SpringConfig {
        double stiffness, damping, mass, restDelta, restSpeed;
    };

    ZoomCameraFrame targetFrame(double time, std::span<const ZoomSegment> segments,
        std::span<const CursorPosition> cursorPositions, platform::Size renderSize,
        const ZoomCameraOptions& options);
    std::optional<ZoomCameraFrame> connectedTransitionFrame(double time,
        std::span<const CursorPosition> cursorPositions, platform::Size renderSize,
        const ZoomCameraOptions& options);
    ZoomCameraFrame frame(const ZoomSegment& segment, double time, double strength,
        std::span<const CursorPosition> cursorPositions, platform::Size renderSize,
        const ZoomCameraOptions& options, bool connected);
    void resetFollowState() { m_followState = FollowState(); }

    // Cursor follow.
    platform::Point resolvedFocus(const ZoomSegment& segment, double time,
        std::span<const CursorPosition> cursorPositions) const;
    platform::Point focusForSegment(const ZoomSegment& segment, double time, double strength,
        std::span<const CursorPosition> cursorPositions, const ZoomCameraOptions& options);
    void resetFollowIfNeeded(const Uuid& activeSegmentID, double time);
    platform::Point cursorFollowFocus(const ZoomSegment& segment, double time, double strength,
        platform::Point baseFocus, std::span<const CursorPosition> cursorPositions,
        const ZoomCameraOptions& options);

    // Springs.
    void resetSpring(const ZoomCameraFrame& frame);
    ZoomCameraFrame springFrame(
        const ZoomCameraFrame& target, double time, platform::Size renderSize, double smoothness);
    static SpringConfig springConfig(double smoothness);
    static double stepSpring(
        SpringState& state, double target, double deltaMs, const SpringConfig& config);
    static double resolveSpringPosition(double t, double target, double initialDelta,
        double initialVelocity, double dampingRatio, double undampedAngularFrequency);

    FollowState m_followState;
    SpringState m_springScale { 1, 0, false };
    SpringState m_springX;
    SpringState m_springY;
    std::optional<double> m_lastSpringTime;
    // The segments of the current evaluation in start order; reused, never copied.
    std::vector<const ZoomSegment*> m_sorted;
};

} // namespace qv

#pragma once
// The edited export's zoom on the 1/60 s grid, for the plain path (written onto a layer
// instruction as one transform per frame) and for the compositor when a recording has no zoom
// segments (keyframes, else recorded click zooms).
// - Segments go through a zoom camera of the writer's own, stepped in time order.
// - Keyframes: a cubic ease into each keyframe's level; the centre follows the recorded cursor
//   when there are samples, else the keyframes' centres; the last level holds to the end.
// - Events: each takes the zoom from where it is to its level and point over its duration and
//   holds it; nothing zooms back out.
// The keyframe and event transforms zoom the screen where it is centred in the output, about a
// centre held so that the visible window stays inside the output (as the compositor does).
//
// Thread: any; the functions touch only their arguments and objects of their own.

#include "editing/AffineTransform.h"
#include "export/VideoLayerInstruction.h"
#include "export/ZoomState.h"
#include "model/CursorPosition.h"
#include "model/ZoomEvent.h"
#include "model/ZoomKeyframe.h"
#include "model/ZoomSegment.h"
#include "platform/core/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qv {

struct ExportZoom {
    static constexpr double kFrameStep = 1.0 / 60;

    // Frames of the 1/60 s grid in `duration` seconds: duration × 60 cut toward zero; 0 for a
    // duration that is no finite non-negative number or whose frame count leaves 64 bits.
    static std::int64_t frameCount(double duration);
    static double frameTime(std::int64_t index) { return static_cast<double>(index) * kFrameStep; }

    static void applyZoomSegments(VideoLayerInstruction& layer,
        std::span<const ZoomSegment> segments, std::span<const CursorPosition> cursorPositions,
        double duration, platform::Size renderSize,
        std::optional<platform::Size> originalSize = std::nullopt);
    // `sourceSize` is the screen's size in the output (the render size when absent).
    static void applyZoomKeyframes(VideoLayerInstruction& layer,
        std::span<const ZoomKeyframe> keyframes, std::span<const CursorPosition> cursorPositions,
        double duration, platform::Size renderSize,
        std::optional<platform::Size> sourceSize = std::nullopt);
    static void applyZoomInstructions(VideoLayerInstruction& layer,
        std::span<const ZoomEvent> events, double duration, platform::Size renderSize,
        std::optional<platform::Size> sourceSize = std::nullopt);

    // Keyframes sorted by time; the cursor samples in their given order.
    static ZoomState segmentedKeyframeState(double time, std::span<const ZoomKeyframe> keyframes,
        std::span<const CursorPosition> cursorPositions);
    // The recorded cursor at `time`: the last sample at or before it, interpolated toward the
    // next when they are more than 1 ms apart, each coordinate limited to 0...1; the first
    // sample before them all; none without samples.
    static std::optional<platform::Point> cursorPoint(
        double time, std::span<const CursorPosition> cursorPositions);

    // The scale about `center` (top-left normalised, each coordinate limited to 0...1) that
    // puts the centre in the middle of the render; the centre is not held inside the picture.
    static AffineTransform zoomTransform(
        platform::Point center, double scale, platform::Size renderSize);
    // The zoom of a screen of `sourceSize` centred in the render: the centre's point on the
    // screen moved to the middle, held so that the visible window stays inside the render.
    static AffineTransform centredZoomTransform(
        const ZoomState& zoom, platform::Size renderSize, platform::Size sourceSize);

    static double lerp(double a, double b, double t) { return a + (b - a) * t; }
    // max(0, min(1, x)); no number gives 1.
    static double clamp01(double x);
    static double cubicEaseInOut(double x);
    static platform::Point convertBLToTL(platform::Point p);
};

// The recorded click zooms stepped frame by frame: one event taken per frame at most, each
// easing from the current state to its target over its duration. Copies share the events.
class EventZoomTrack {
public:
    // Events in any order (sorted here by timestamp).
    explicit EventZoomTrack(std::span<const ZoomEvent> events);
    // The state at `time`; times must rise from call to call.
    ZoomState step(double time);
    // The earliest time from which a step may change the state: the next event's, while no
    // transition runs (none after the last); else minus infinity.
    double nextChange() const;

private:
    std::shared_ptr<const std::vector<ZoomEvent>> m_events;
    std::size_t m_next = 0;
    ZoomState m_current, m_start, m_target;
    bool m_running = false;
    double m_transitionStart = 0, m_transitionLength = 0;
};

} // namespace qv

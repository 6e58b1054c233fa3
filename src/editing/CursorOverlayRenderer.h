#pragma once
// The recorded cursor at any moment of a recording: position (smoothed or raw), size with the
// click pulse, visibility, velocity and motion-blur amount, from the recorded samples and
// clicks. Construction sorts both and merges every click into the samples as an anchor that
// keeps its recorded place; the smoothed path is computed once, at the first query that needs
// it. The renderer never changes its settings or data: a change means a new renderer.
//
// Thread: one consumer on one thread (the preview's cache on the main thread, the export
// compositor on its render queue): the smoothed path is filled on first use without a lock.
// Timings go to the profiler's own queue; nothing waits for them.

#include "model/CursorClick.h"
#include "model/CursorOverlaySettings.h"
#include "model/CursorPosition.h"
#include "model/CursorState.h"
#include "platform/core/Geometry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv {

class PerformanceProfiler;

class CursorOverlayRenderer {
public:
    struct MergedSamples {
        std::vector<CursorPosition> positions; // in time order, one per microsecond
        std::vector<std::int64_t> pinnedTimestampKeys; // the clicks' keys, ascending, unique
    };

    // Samples and clicks in any order; those whose time is not a finite number are left out.
    CursorOverlayRenderer(const CursorOverlaySettings& settings,
        std::span<const CursorPosition> cursorPositions, std::span<const CursorClick> clickEvents);
    CursorOverlayRenderer(const CursorOverlaySettings& settings,
        std::span<const CursorPosition> cursorPositions, std::span<const CursorClick> clickEvents,
        PerformanceProfiler& profiler);
    virtual ~CursorOverlayRenderer() = default;

    CursorOverlayRenderer(const CursorOverlayRenderer&) = delete;
    CursorOverlayRenderer& operator=(const CursorOverlayRenderer&) = delete;

    const CursorOverlaySettings& settings() const { return m_settings; }
    // The samples merged with one anchor per click, in time order.
    const std::vector<CursorPosition>& cursorPositions() const { return m_cursorPositions; }
    // The clicks in time order.
    const std::vector<CursorClick>& clickEvents() const { return m_clickEvents; }

    // The cursor to draw at `time` (seconds of the recording); hidden when there is no sample.
    virtual CursorState cursorState(double time) const;
    virtual platform::Point rawPosition(double time) const;
    virtual platform::Point smoothedPosition(double time) const;
    // Central difference over 1/30 s, normalised units per second.
    virtual platform::Point calculateVelocity(double time) const;
    virtual double calculateMotionBlurAmount(platform::Point velocity) const;
    // 0.75 to 1: the most recent click at or before `time` shrinks the cursor to 0.75 at
    // 0.15 s and back to full size at 0.5 s.
    virtual double clickAnimationScale(double time) const;

    // Samples in time order and clicks in time order merged: one entry per microsecond key, a
    // click's anchor (its id, time and place) winning over samples and earlier clicks, a later
    // sample over an earlier one.
    static MergedSamples mergeClickAnchors(
        std::span<const CursorPosition> sortedSamples, std::span<const CursorClick> sortedClicks);
    // The time in whole microseconds, halves away from zero, saturated to 64 bits (0 for NaN).
    static std::int64_t timestampKey(double time);

protected:
    virtual double smoothShrinkEase(double p) const;
    virtual bool isPositionVisible(platform::Point p) const;
    virtual platform::Point interpolatePosition(
        double time, std::span<const CursorPosition> samples) const;
    virtual const std::vector<CursorPosition>& smoothedPositions() const;
    virtual std::vector<CursorPosition> applySmoothingToPositions(
        std::span<const CursorPosition> samples) const;
    virtual std::vector<CursorPosition> applyBidirectionalSmoothing(
        std::span<const CursorPosition> samples) const;
    virtual double lerp(double a, double b, double t) const { return a + (b - a) * t; }
    virtual double smoothingAlpha(double dt, double halfLife) const;
    virtual double cinematicEase(double t) const;

    // The smoothing half-life of a sample at `time`: the base half-life, tightened when a click
    // (the nearest one ahead) is no more than 0.1 s away.
    double sampleHalfLife(double time) const;
    bool isPinned(double timestamp) const;

private:
    CursorOverlaySettings m_settings;
    std::vector<CursorPosition> m_cursorPositions;
    std::vector<CursorClick> m_clickEvents;
    std::vector<std::int64_t> m_pinnedTimestampKeys;
    mutable std::optional<std::vector<CursorPosition>> m_smoothedPositions;
    PerformanceProfiler& m_profiler;
};

} // namespace qv

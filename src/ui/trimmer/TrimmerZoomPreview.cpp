/*
 * Works out how far the camera picture shrinks around zoom segments, and writes a dropped point
 * into the selected zoom. The scale is a pure function of time, segments and shrink factor;
 * PipScaleCache puts a short-lived cache in front of it and reports hits and computations to the
 * profiler. Moving a centre tries the selected segment first and falls back to the keyframes.
 */
#include "ui/trimmer/TrimmerZoomPreview.h"

#include "editing/VideoTrimmerViewModel.h"
#include "services/PerformanceProfiler.h"
#include "ui/trimmer/TrimmerSelection.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace qv::ui {
namespace trimmerZoom {

double cinematicEase(double p)
{
    const double x = std::clamp(p, 0.0, 1.0);
    // Both halves meet at one half: 16 * 0.5^5 = 0.5, and 1 - 1^5 / 2 = 0.5, so the curve has no
    // jump.
    if (x < 0.5)
        return 16 * std::pow(x, 5);
    return 1 - std::pow(2 - 2 * x, 5) / 2;
}

double clampUnit(double v)
{
    return std::max(0.0, std::min(1.0, v));
}

double computePipScale(double t, std::span<const ZoomSegment> segments, double f)
{
    for (const ZoomSegment& segment : segments) {
        const double s = segment.startTime, e = segment.endTime;
        const double ei = std::max(kEaseFloor, segment.easeIn);
        const double eo = std::max(kEaseFloor, segment.easeOut);
        // Cut off at 0, so an early segment gets a shorter but complete ramp. With a start of 0.1,
        // an ease-in of 0.3 and f = 0.66, the ramp runs from 0 to 0.1; at t = 0.05 the ease gives
        // 0.5 and the scale is 0.83.
        const double r = std::max(0.0, s - ei);
        if (r <= t && t < s)
            return (f - 1) * cinematicEase((t - r) / std::max(kEaseFloor, s - r)) + 1;
        if (s <= t && t <= e)
            return f;
        if (e < t && t <= e + eo)
            return f + (1 - f) * cinematicEase((t - e) / eo);
    }
    return 1.0;
}

void updateZoomCenterNormalized(
    VideoTrimmerViewModel& model, TrimmerSelection& selection, platform::Point point)
{
    const platform::Point c { clampUnit(point.x), clampUnit(point.y) };
    // A selected id that is no longer in the list does not end the call; the keyframes below are
    // tried instead.
    if (const auto& id = selection.selectedZoomSegmentId()) {
        const auto& segments = model.zoomSegmentList();
        const auto found = std::find_if(segments.begin(), segments.end(),
            [&](const ZoomSegment& segment) { return segment.id == *id; });
        if (found != segments.end()) {
            ZoomSegment copy = *found;
            copy.focusPoint = c;
            copy.followCursor = false;
            copy.mode = ZoomSegmentMode::manual;
            model.updateZoomSegment(copy);
            return;
        }
    }
    const auto& keyframes = model.zoomKeyframes();
    if (keyframes.empty())
        return;
    // The fallback reads back() even when a keyframe is selected, so the empty check above must
    // come first.
    const Uuid target = selection.selectedZoomKeyframeId().value_or(keyframes.back().id);
    const auto found = std::find_if(keyframes.begin(), keyframes.end(),
        [&](const ZoomKeyframe& keyframe) { return keyframe.id == target; });
    if (found == keyframes.end())
        return;
    ZoomKeyframe copy = *found;
    copy.center = c;
    model.updateZoomKeyframe(copy);
    selection.setSelectedZoomKeyframeId(copy.id);
}

} // namespace trimmerZoom

double PipScaleCache::pipScale(double t, std::span<const ZoomSegment> segments, double f)
{
    auto& profiler = PerformanceProfiler::shared();
    // A negative last time, as at the start, means that nothing is stored yet.
    if (m_lastPipScaleTime >= 0 && std::abs(t - m_lastPipScaleTime) < trimmerZoom::kCacheWindow) {
        profiler.increment("pipScale.cacheHit");
        return m_cachedPipScale;
    }
    profiler.increment("pipScale.compute");
    const double value = profiler.measure(
        "pipScale.computation", [&] { return trimmerZoom::computePipScale(t, segments, f); });
    // Until this runs, further calls in the same turn see the old cache. With this object as the
    // context, Qt drops the call if the cache is destroyed first.
    QTimer::singleShot(0, this, [this, value, t] {
        m_cachedPipScale = value;
        m_lastPipScaleTime = t;
    });
    return value;
}

} // namespace qv::ui

/*
 * Chooses one source of zoom by priority, segments before keyframes before recorded events, and
 * asks it for the zoom at each time. The constructor prepares the sorted keyframes and merged
 * spans once, and copies share them; the camera engine and the event track hold the state that
 * changes. quietUntil tests the sources in the same order as step, so the two must be changed
 * together.
 */
#include "export/ScreenZoom.h"

#include "editing/ZoomCameraOptions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Where each segment may act, widened by a frame or two: its ease-in, its span, its ease-out
// and the pan or hold that joins it to a next segment within the connected gap.
std::vector<std::pair<double, double>> segmentSpans(std::span<const ZoomSegment> segments)
{
    const ZoomCameraOptions options = ZoomCameraOptions::forExport();
    const double joined = std::max(options.connectedPanDuration, options.connectedZoomGap);
    const double margin = 1.0 / 30;
    std::vector<std::pair<double, double>> spans;
    for (const ZoomSegment& s : segments) {
        // One segment with an unusable time makes the whole time line count as active, so
        // quietUntil never promises calm there.
        if (!std::isfinite(s.startTime) || !std::isfinite(s.endTime) || !std::isfinite(s.easeIn)
            || !std::isfinite(s.easeOut))
            return { { -kInfinity, kInfinity } };
        // The ease-in is cut off at time 0: a start of 0.5 with an ease-in of 1 gives 0. The outer
        // min keeps a negative start from being raised to 0.
        const double lo = std::min(s.startTime, std::max(0.0, s.startTime - s.easeIn));
        const double hi = std::max(s.endTime + s.easeOut, s.endTime + joined);
        spans.emplace_back(lo - margin, hi + margin);
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& span : spans) {
        // Taking the larger end matters when one span lies inside another: (1, 6) and (2, 3) stay
        // (1, 6).
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    return merged;
}

} // namespace

ScreenZoom::ScreenZoom(const RoundedCameraCompositorSettings& look, platform::Size renderSize)
    : m_look(&look)
    , m_renderSize(renderSize)
{
    auto keyframes = std::make_shared<std::vector<ZoomKeyframe>>(look.zoomKeyframes);
    // A stable sort keeps keyframes of equal time in their given order.
    std::stable_sort(keyframes->begin(), keyframes->end(),
        [](const ZoomKeyframe& a, const ZoomKeyframe& b) { return a.time < b.time; });
    m_sortedKeyframes = std::move(keyframes);
    m_segmentSpans = std::make_shared<const std::vector<std::pair<double, double>>>(
        segmentSpans(look.zoomSegments));
}

ScreenZoom ScreenZoom::withStateOf(const ScreenZoom& other) const
{
    ScreenZoom zoom(*this);
    zoom.m_zoomCamera = other.m_zoomCamera;
    zoom.m_eventZoom = other.m_eventZoom;
    zoom.m_lastEventTime = other.m_lastEventTime;
    return zoom;
}

bool ScreenZoom::sameState(const ScreenZoom& other) const
{
    return !m_eventZoom && !other.m_eventZoom && m_zoomCamera.sameState(other.m_zoomCamera);
}

ZoomState ScreenZoom::step(double sourceTime)
{
    if (!m_look->zoomSegments.empty()) {
        const ZoomCameraFrame frame = m_zoomCamera.evaluate(sourceTime, m_look->zoomSegments,
            m_look->cursorPositions, m_renderSize, ZoomCameraOptions::forExport());
        return { frame.scale, frame.center };
    }
    m_zoomCamera.reset();
    if (!m_sortedKeyframes->empty())
        return ExportZoom::segmentedKeyframeState(
            sourceTime, *m_sortedKeyframes, m_look->cursorPositions);
    if (!m_look->zoomEvents.empty()) {
        // The events are stepped frame by frame; a time that goes back starts them again.
        if (!m_eventZoom || sourceTime < m_lastEventTime)
            m_eventZoom.emplace(m_look->zoomEvents);
        m_lastEventTime = sourceTime;
        return m_eventZoom->step(sourceTime);
    }
    return {};
}

double ScreenZoom::quietUntil(double time) const
{
    if (!m_look->zoomSegments.empty()) {
        // Springs still in motion change with each step, so no calm can be promised.
        if (!m_zoomCamera.isSettled())
            return time;
        // With spans (1, 3) and (8, 9), time 2 gives 2, time 5 gives 8 and time 10 gives infinity.
        for (const auto& [lo, hi] : *m_segmentSpans) {
            if (hi < time)
                continue;
            return lo <= time ? time : lo;
        }
        return kInfinity;
    }
    // Keyframes give each time its zoom without memory.
    if (!m_sortedKeyframes->empty() || m_look->zoomEvents.empty())
        return kInfinity;
    // The next step would start the event track afresh, so nothing changes before the earliest
    // event.
    if (!m_eventZoom || time < m_lastEventTime) {
        double first = kInfinity;
        for (const ZoomEvent& event : m_look->zoomEvents)
            first = std::min(first, event.timestamp);
        return std::max(time, first);
    }
    return std::max(time, m_eventZoom->nextChange());
}

} // namespace qv

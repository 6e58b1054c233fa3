#include "export/ExportZoomTimeline.h"

#include "export/ExportZoom.h"
#include "export/ZoomSegmentChange.h"

#include <algorithm>
#include <cmath>

namespace qv {

ExportZoomTimeline::ExportZoomTimeline(
    std::shared_ptr<const RoundedCameraCompositorSettings> look, platform::Size renderSize)
    : m_look(std::move(look))
    , m_renderSize(renderSize)
    , m_start(*m_look, renderSize)
    , m_zoom(m_start)
{
}

ExportZoomTimeline::ExportZoomTimeline(std::shared_ptr<const RoundedCameraCompositorSettings> look,
    platform::Size renderSize, const ExportZoomTimeline& previous)
    : ExportZoomTimeline(std::move(look), renderSize)
{
    const RoundedCameraCompositorSettings& before = *previous.m_look;
    const RoundedCameraCompositorSettings& now = *m_look;
    // Only a change of segments keeps anything: the rest (keyframes, click zooms, the cursor's
    // path, the size) reaches every frame.
    if (renderSize != previous.m_renderSize || now.zoomKeyframes != before.zoomKeyframes
        || now.zoomEvents != before.zoomEvents || now.cursorPositions != before.cursorPositions
        || now.zoomSegments.empty() || before.zoomSegments.empty())
        return;
    const auto change = ZoomSegmentChange::between(before.zoomSegments, now.zoomSegments);
    if (change && !std::isfinite(change->from))
        return;
    // The state kept before a frame comes of stepping the frames before it.
    const auto learntBefore = [&](std::int64_t frame) {
        return !change || ExportZoom::frameTime(frame - 1) < change->from;
    };
    for (const auto& [frame, state] : previous.m_kept) {
        if (!learntBefore(frame))
            break;
        m_kept.emplace_hint(m_kept.end(), frame, m_start.withStateOf(state));
    }
    // Past the change, from one earlier stepping only (two of them may part after it): the
    // oldest one still waiting to be met, else the previous look's own.
    const bool older = !previous.m_earlier.empty();
    m_earlierFrom = older ? previous.m_earlierFrom : 0;
    if (change) {
        const double after = std::floor(change->to / ExportZoom::kFrameStep) + 1;
        m_earlierFrom
            = std::max(m_earlierFrom, static_cast<std::int64_t>(std::clamp(after, 0.0, 9.0e18)));
    }
    for (const auto& [frame, state] : older ? previous.m_earlier : previous.m_kept)
        if (frame >= m_earlierFrom && !m_kept.contains(frame))
            m_earlier.emplace_hint(m_earlier.end(), frame, m_start.withStateOf(state));
}

bool ExportZoomTimeline::serves(
    const RoundedCameraCompositorSettings& look, platform::Size renderSize) const
{
    return renderSize == m_renderSize && look.zoomSegments == m_look->zoomSegments
        && look.zoomKeyframes == m_look->zoomKeyframes && look.zoomEvents == m_look->zoomEvents
        && look.cursorPositions == m_look->cursorPositions;
}

ZoomState ExportZoomTimeline::at(std::int64_t frame)
{
    const std::int64_t n = std::max<std::int64_t>(0, frame);
    if (n + 1 == m_next)
        return m_last;
    // Start from the latest state kept at or before the frame, unless stepping on from the
    // current one is as short.
    auto kept = m_kept.upper_bound(n);
    const bool anyKept = kept != m_kept.begin();
    if (anyKept)
        --kept;
    if (n < m_next || (anyKept && kept->first > m_next)) {
        if (anyKept) {
            m_zoom = kept->second;
            m_next = kept->first;
        } else {
            m_zoom = m_start;
            m_next = 0;
        }
    }
    while (m_next <= n) {
        const double t = ExportZoom::frameTime(m_next);
        const double quiet = m_zoom.quietUntil(t);
        if (quiet > t) {
            // The frames before the calm ends (a frame early, against rounding) take one step.
            const double end = std::floor(quiet / ExportZoom::kFrameStep) - 1;
            const std::int64_t last
                = end < double(n) ? static_cast<std::int64_t>(std::max(end, -1.0)) : n;
            if (last > m_next) {
                m_last = m_zoom.step(ExportZoom::frameTime(last));
                m_next = last + 1;
                continue;
            }
        }
        if (m_next % kKeepEvery == 0) {
            m_kept.try_emplace(m_next, m_zoom);
            if (meetsEarlier(n))
                continue;
        }
        m_last = m_zoom.step(t);
        ++m_next;
        ++m_stepped;
    }
    return m_last;
}

bool ExportZoomTimeline::meetsEarlier(std::int64_t n)
{
    if (m_next < m_earlierFrom || m_earlier.empty())
        return false;
    const auto met = m_earlier.find(m_next);
    if (met == m_earlier.end() || !met->second.sameState(m_zoom))
        return false;
    m_kept.merge(m_earlier);
    m_earlier.clear();
    const auto latest = std::prev(m_kept.upper_bound(n));
    if (latest->first <= m_next)
        return false;
    m_zoom = latest->second;
    m_next = latest->first;
    return true;
}

} // namespace qv

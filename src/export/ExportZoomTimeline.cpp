#include "export/ExportZoomTimeline.h"

#include "export/ExportZoom.h"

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
        if (m_next % kKeepEvery == 0)
            m_kept.try_emplace(m_next, m_zoom);
        m_last = m_zoom.step(t);
        ++m_next;
        ++m_stepped;
    }
    return m_last;
}

} // namespace qv

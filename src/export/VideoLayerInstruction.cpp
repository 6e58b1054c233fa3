/*
 * Keeps the steps sorted by time, so that a lookup can bisect for the last one at or before a
 * time.
 */
#include "export/VideoLayerInstruction.h"

#include <algorithm>

namespace qv {

void VideoLayerInstruction::setTransform(const AffineTransform& transform, double time)
{
    if (!m_steps.empty() && m_steps.back().time == time) {
        m_steps.back().transform = transform;
        return;
    }
    if (!m_steps.empty() && time < m_steps.back().time) {
        // Out of order: keep the list sorted so the lookup stays a bisection.
        auto at = std::upper_bound(m_steps.begin(), m_steps.end(), time,
            [](double t, const Step& step) { return t < step.time; });
        // upper_bound places the new step behind any of equal time, so the later call wins in the
        // lookup.
        m_steps.insert(at, { time, transform });
        return;
    }
    m_steps.push_back({ time, transform });
}

AffineTransform VideoLayerInstruction::transformAt(double time) const
{
    auto after = std::upper_bound(m_steps.begin(), m_steps.end(), time,
        [](double t, const Step& step) { return t < step.time; });
    if (after == m_steps.begin())
        return AffineTransform::identity();
    // With steps at 0, 2 and 5, time 3 finds 5 and goes back to 2.
    return std::prev(after)->transform;
}

} // namespace qv

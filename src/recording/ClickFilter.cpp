/*
 * Names a press first and gates it on time second, with separate state for each step. A left press
 * dropped as too rapid still counts towards a double click.
 */
#include "recording/ClickFilter.h"

#include <cmath>

namespace qv {

ClickFilter::Decision ClickFilter::press(const platform::PointerEvent& event)
{
    Decision decision;
    if (event.kind != platform::PointerEvent::Kind::press || event.overOwnWindow)
        return decision;
    const int64_t now = event.timeNanoseconds;
    if (event.button == 1) {
        // With the default 0.4 s, left presses on one spot at 0, 0.3 and 0.6 s count 1, 2, 3:
        // left, double, left.
        const bool continues = m_lastLeftPressNs
            && (now - *m_lastLeftPressNs) / 1e9 <= m_doubleClickInterval
            && std::hypot(event.position.x - m_lastLeftPressPosition.x,
                   event.position.y - m_lastLeftPressPosition.y)
                <= m_doubleClickDistance;
        m_clickCount = continues ? m_clickCount + 1 : 1;
        m_lastLeftPressNs = now;
        m_lastLeftPressPosition = event.position;
        decision.kind = m_clickCount == 2 ? ClickType::doubleClick : ClickType::leftClick;
    } else {
        // Any other button breaks a run of left clicks.
        m_lastLeftPressNs.reset();
        m_clickCount = 0;
        if (event.button != 3)
            return decision;
        decision.kind = ClickType::rightClick;
    }
    if (m_lastAcceptedNs) {
        decision.elapsedSeconds = (now - *m_lastAcceptedNs) / 1e9;
        // Returning before m_lastAcceptedNs moves keeps a stream of rapid presses from blocking
        // itself: at 0.5 s, presses at 0, 0.3 and 0.6 s pass, fail, pass.
        if (decision.elapsedSeconds < m_threshold)
            return decision;
    }
    m_lastAcceptedNs = now;
    decision.accepted = true;
    return decision;
}

} // namespace qv

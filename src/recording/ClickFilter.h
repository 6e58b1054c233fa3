#pragma once
// Turns the global pointer monitor's presses into the clicks a recording reports: the kind
// (left, right, or double when a left press follows the previous one within the desktop's
// double-click time and distance), and the rapid-click threshold against the last reported
// click. Times are the monitor's monotonic readings, so a wall clock set back cannot stall it.
// Presses over our own windows never become clicks: another application's monitor would not
// see them either.
// Thread: one caller at a time (the main thread).

#include "model/ClickType.h"
#include "platform/x11/PointerMonitor.h"

#include <cstdint>
#include <optional>

namespace qv {

class ClickFilter {
public:
    struct Decision {
        std::optional<ClickType> kind; // none: not a click at all
        bool accepted = false;
        double elapsedSeconds = 0; // since the last reported click, when filtered
    };

    double threshold() const { return m_threshold; }
    void setThreshold(double seconds) { m_threshold = seconds; }
    void setDoubleClick(double intervalSeconds, double distance)
    {
        m_doubleClickInterval = intervalSeconds;
        m_doubleClickDistance = distance;
    }

    Decision press(const platform::PointerEvent& event);

private:
    double m_threshold = 0.5;
    double m_doubleClickInterval = 0.4;
    double m_doubleClickDistance = 5;
    // The left press that the click count builds on.
    std::optional<int64_t> m_lastLeftPressNs;
    platform::Point m_lastLeftPressPosition;
    int m_clickCount = 0;
    std::optional<int64_t> m_lastAcceptedNs;
};

} // namespace qv

#pragma once
// A scroll over the timeline's track area as the timeline's scroll handler takes it: the
// pointer's x in the track area and the deltas in points, positive for a wheel turned away from
// the user (dy) or to the right (dx). A trackpad's pixel deltas are taken as they are; a
// wheel's notches give 20 points each (a notch is 120 eighths of a degree).
// A plain value: main thread.

#include <Qt>

class QWheelEvent;

namespace qv::ui {

struct TimelineScrollEvent {
    double locationX = 0;
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    Qt::KeyboardModifiers modifierFlags;

    static constexpr double kPointsPerNotch = 20;
    static TimelineScrollEvent from(const QWheelEvent& event);
};

} // namespace qv::ui

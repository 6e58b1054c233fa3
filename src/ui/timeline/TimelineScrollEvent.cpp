/*
 * Reduces a wheel event to the pointer's x, deltas in points and the modifiers, preferring pixel
 * deltas when there are any.
 */
#include "ui/timeline/TimelineScrollEvent.h"

#include <QWheelEvent>

namespace qv::ui {

TimelineScrollEvent TimelineScrollEvent::from(const QWheelEvent& event)
{
    TimelineScrollEvent scroll;
    scroll.locationX = event.position().x();
    const QPoint pixels = event.pixelDelta();
    if (!pixels.isNull()) {
        scroll.scrollingDeltaX = pixels.x();
        scroll.scrollingDeltaY = pixels.y();
    } else {
        // Dividing by 120.0 keeps parts of a notch: an angle of 30 gives 5 points.
        scroll.scrollingDeltaX = event.angleDelta().x() / 120.0 * kPointsPerNotch;
        scroll.scrollingDeltaY = event.angleDelta().y() / 120.0 * kPointsPerNotch;
    }
    scroll.modifierFlags = event.modifiers();
    return scroll;
}

} // namespace qv::ui

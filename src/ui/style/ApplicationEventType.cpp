/*
 * Forwards to the event's own accessor and touches nothing else.
 */
#include "ui/style/ApplicationEventType.h"

namespace qv::ui {

[[gnu::noinline]] QEvent::Type ApplicationEventType::of(const QEvent& event)
{
    return event.type();
}

} // namespace qv::ui

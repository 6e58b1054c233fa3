#pragma once
// The one thing an application-wide event filter reads of every event before it knows the event
// is one it wants: its type. Qt D-Bus makes events on its own thread and posts them to the main
// thread through Qt Core's post-event lock, which ThreadSanitizer cannot see, so this read looks
// unordered with the event's allocation; tests/tsan.supp passes over this function and nothing
// else, so whatever a filter does with an event it wants (the shortcuts' handlers, the taskbar
// hint) stays checked.
// Thread: the event's (main for the application's filters).

#include <QEvent>

namespace qv::ui {

struct ApplicationEventType {
    // Never inlined: the suppression matches this function's own frame.
    static QEvent::Type of(const QEvent& event);
};

} // namespace qv::ui

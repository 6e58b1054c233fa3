#pragma once
// Tells when the X screen around a recording changes: the current workspace changes
// (_NET_CURRENT_DESKTOP on the root window) or the screen's size or layout changes (RandR screen
// change, or its monitors change: the root window's configure). Each observation follows the root
// window on an X connection of its own and lasts as long as the handle that observe() returns;
// without an X server or RandR it just never reports, with a debug message. The session's own
// events (sleep, wake, login session) come from SystemEventWatcher in the desktop library. Thread:
// main. Callbacks run on the main thread.

#include <functional>
#include <memory>

namespace qv::platform {

enum class ScreenEvent {
    workspaceChanged,
    screenParametersChanged,
};

class ScreenEventWatcher {
public:
    // Ends its observation when destroyed.
    class Observation {
    public:
        virtual ~Observation() = default;
    };

    ScreenEventWatcher() = delete;

    // Calls `callback` every time `event` happens, from the moment this returns until the
    // observation is destroyed.
    static std::unique_ptr<Observation> observe(ScreenEvent event, std::function<void()> callback);
};

} // namespace qv::platform

#pragma once
// Tells when something happens to the desktop session around a recording: the displays go to
// sleep or wake (the screen saver's ActiveChanged signal on the session bus), or the user's login
// session becomes inactive or active again (the logind session's Active property on the system
// bus). Each observation lasts as long as the handle that observe() returns; a source that can't
// be reached (no screen saver, no logind) just never reports, with a debug message. Workspace
// and screen layout changes come from the X server: ScreenEventWatcher in the X11 library.
// Thread: main. Callbacks run on the main thread.

#include <QDBusConnection>

#include <functional>
#include <memory>

namespace qv::platform {

enum class SystemEvent {
    displaysSlept,
    displaysWoke,
    sessionResignedActive,
    sessionBecameActive,
};

// The buses the D-Bus sources are followed on.
struct SystemEventBuses {
    QDBusConnection session = QDBusConnection::sessionBus();
    QDBusConnection system = QDBusConnection::systemBus();
};

class SystemEventWatcher {
public:
    using Buses = SystemEventBuses;

    // Ends its observation when destroyed.
    class Observation {
    public:
        virtual ~Observation() = default;
    };

    static constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char* kScreenSaverInterface = "org.freedesktop.ScreenSaver";
    static constexpr const char* kLoginService = "org.freedesktop.login1";
    static constexpr const char* kLoginManagerPath = "/org/freedesktop/login1";

    SystemEventWatcher() = delete;

    // Calls `callback` every time `event` happens until the observation is destroyed.
    static std::unique_ptr<Observation> observe(
        SystemEvent event, std::function<void()> callback, const Buses& buses = Buses());
};

} // namespace qv::platform

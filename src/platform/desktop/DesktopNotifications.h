#pragma once
// Client of the desktop's notification service (org.freedesktop.Notifications on the session
// bus). Calls never block: each answer arrives later through its callback, on the main thread.
// A missing service or bus is an ordinary failure in the answer, never an exception.
// Thread: calls from any thread (they are carried out on the main thread); callbacks on main.

#include "platform/desktop/DBusFailure.h"

#include <QDBusConnection>

#include <cstdint>
#include <functional>
#include <string>

namespace qv::platform {

struct DesktopNotification {
    std::string identifier; // ours; sent as the hint "x-quorvantelis-identifier"
    std::string title; // plain text
    std::string body; // plain text; escaped for the service's body markup
    bool sound = true; // the theme's notification sound, else "suppress-sound"
};

struct NotificationServerInfo {
    std::string name, vendor, version, specVersion;
};

class DesktopNotifications {
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    static constexpr const char* kSoundName = "message-new-instant";

    // Talks to the session bus unless given another connection (tests).
    explicit DesktopNotifications(QDBusConnection connection = QDBusConnection::sessionBus());

    // Whether a notification service answers, with what it says about itself.
    void serverInformation(std::function<void(DBusResult<NotificationServerInfo>)> done) const;
    // Shows a notification; the answer is the service's id for it.
    void notify(const DesktopNotification& notification,
        std::function<void(DBusResult<uint32_t>)> done) const;

    // "&", "<" and ">" as entities: notification bodies may be read as markup.
    static std::string escapeMarkup(const std::string& text);

private:
    QDBusConnection m_connection;
};

} // namespace qv::platform

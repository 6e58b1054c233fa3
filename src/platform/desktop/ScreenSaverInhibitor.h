#pragma once
// Client of the desktop's screen saver (org.freedesktop.ScreenSaver on the session bus): an
// inhibit keeps the display from blanking while the user is idle until it is released, or
// until this process leaves the bus. Calls never block: answers arrive through callbacks on the
// main thread; a missing service is an ordinary failure in the answer.
// Thread: calls from any thread (carried out on the main thread); callbacks on main.

#include "platform/desktop/DBusFailure.h"

#include <QDBusConnection>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qv::platform {

class ScreenSaverInhibitor {
public:
    static constexpr const char* kService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

    explicit ScreenSaverInhibitor(QDBusConnection connection = QDBusConnection::sessionBus());

    // The answer is the service's cookie for the inhibit.
    void inhibit(const std::string& applicationName, const std::string& reason,
        std::function<void(DBusResult<uint32_t>)> done) const;
    // The answer is empty on success.
    void release(uint32_t cookie, std::function<void(std::optional<DBusFailure>)> done) const;

private:
    QDBusConnection m_connection;
};

} // namespace qv::platform

/*
 * Sends the screen saver's Inhibit and UnInhibit calls without waiting for the replies. The cookie
 * that inhibit delivers must be kept by the caller and given to release, as nothing here remembers
 * it.
 */
#include "platform/desktop/ScreenSaverInhibitor.h"

#include "platform/desktop/DBusCall.h"

#include <QDBusMessage>
#include <QDBusPendingReply>

namespace qv::platform {

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection connection)
    : m_connection(std::move(connection))
{
}

void ScreenSaverInhibitor::inhibit(const std::string& applicationName, const std::string& reason,
    std::function<void(DBusResult<uint32_t>)> done) const
{
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
    message << QString::fromStdString(applicationName) << QString::fromStdString(reason);
    asyncCallOnMain(m_connection, message, unsignedReply(std::move(done)));
}

void ScreenSaverInhibitor::release(
    uint32_t cookie, std::function<void(std::optional<DBusFailure>)> done) const
{
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
    // Sent as an unsigned 32-bit number, the type in which the cookie came.
    message << uint(cookie);
    asyncCallOnMain(m_connection, message, [done = std::move(done)](const QDBusPendingCall& call) {
        // The reply carries no value, so all it tells is whether the call failed.
        QDBusPendingReply<> reply(call);
        if (reply.isError()) {
            done(DBusFailure::from(reply.error()));
            return;
        }
        done(std::nullopt);
    });
}

} // namespace qv::platform

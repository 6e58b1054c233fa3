/*
 * Sends D-Bus calls from the main thread and passes each finished call to a callback.
 * unsignedReply() wraps a typed callback into the form asyncCallOnMain() takes, turning the raw
 * answer into a value or a DBusFailure.
 */
#include "platform/desktop/DBusCall.h"

#include "platform/core/MainThread.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace qv::platform {

void asyncCallOnMain(const QDBusConnection& connection, const QDBusMessage& message,
    std::function<void(const QDBusPendingCall&)> done)
{
    runOnMain([connection, message, done = std::move(done)]() mutable {
        if (!connection.isConnected()) {
            // Not from connection.lastError(): Qt's D-Bus thread rewrites that error unlocked,
            // so copying it here could share a string that thread is freeing.
            done(QDBusPendingCall::fromError(QDBusError(
                QDBusError::Disconnected, QStringLiteral("Not connected to the session bus"))));
            return;
        }
        // The watcher has no parent and keeps the pending call until it finishes; it then frees
        // itself, by deleteLater() because its own signal is still being delivered.
        auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(message));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
            [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                done(*finished);
                finished->deleteLater();
            });
    });
}

std::function<void(const QDBusPendingCall&)> unsignedReply(
    std::function<void(DBusResult<uint32_t>)> result)
{
    return [result = std::move(result)](const QDBusPendingCall& call) {
        // The typed reply also checks the signature, so an answer that is not one unsigned integer
        // arrives as an error.
        QDBusPendingReply<uint> reply(call);
        if (reply.isError()) {
            result(DBusFailure::from(reply.error()));
            return;
        }
        result(static_cast<uint32_t>(reply.value()));
    };
}

} // namespace qv::platform

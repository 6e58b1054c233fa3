/*
 * Builds the method calls for the notification service and hands them to asyncCallOnMain with a
 * handler for the reply, so neither request waits for its answer. The connection is the one piece
 * of state, and a notification leaves nothing behind in the object. Body text passes through
 * escapeMarkup on its way out, while the title is sent as it is.
 */
#include "platform/desktop/DesktopNotifications.h"

#include "platform/desktop/DBusCall.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace qv::platform {

namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection connection)
    : m_connection(std::move(connection))
{
}

// One pass over the original characters, so the "&" of an inserted entity is not escaped again:
// "a<b & c" becomes "a&lt;b &amp; c". Text that already holds entities is escaped once more, so
// pass plain text.
std::string DesktopNotifications::escapeMarkup(const std::string& plain)
{
    std::string escaped;
    escaped.reserve(plain.size());
    for (char c : plain) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

void DesktopNotifications::serverInformation(
    std::function<void(DBusResult<NotificationServerInfo>)> done) const
{
    auto message
        = QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetServerInformation");
    asyncCallOnMain(m_connection, message, [done = std::move(done)](const QDBusPendingCall& call) {
        // Four strings, taken in the order of the fields of NotificationServerInfo, which is
        // filled by position: reordering its members would mix them up.
        QDBusPendingReply<QString, QString, QString, QString> reply(call);
        if (reply.isError()) {
            done(DBusFailure::from(reply.error()));
            return;
        }
        done(NotificationServerInfo { reply.argumentAt<0>().toStdString(),
            reply.argumentAt<1>().toStdString(), reply.argumentAt<2>().toStdString(),
            reply.argumentAt<3>().toStdString() });
    });
}

void DesktopNotifications::notify(
    const DesktopNotification& notification, std::function<void(DBusResult<uint32_t>)> done) const
{
    QVariantMap hints;
    hints.insert("x-quorvantelis-identifier", text(notification.identifier));
    if (notification.sound)
        hints.insert("sound-name", QString(kSoundName));
    else
        hints.insert("suppress-sound", true);

    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // The service tells the arguments apart by position and D-Bus type, hence the explicit uint
    // and int.
    message << QString("quorvantelis") // app_name
            << uint(0) // replaces_id: every notification is a new one
            << QString() // app_icon
            << text(notification.title) << text(escapeMarkup(notification.body))
            << QStringList() // actions
            << hints << int(-1); // expire_timeout: the server's default
    asyncCallOnMain(m_connection, message, unsignedReply(std::move(done)));
}

} // namespace qv::platform

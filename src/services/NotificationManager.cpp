/*
 * Builds desktop notifications for recording events and sends them over D-Bus. The public send
 * functions fill in a notification and hand it to send, which moves to the main thread, waits
 * kDelay and then calls the service. The caller gets no result: a failed delivery is only written
 * to the console. Authorization is a separate query whose answer is kept in a shared flag that
 * send does not consult.
 */
#include "services/NotificationManager.h"

#include "model/Constants.h"
#include "model/Uuid.h"
#include "platform/core/Console.h"
#include "platform/core/MainThread.h"

#include <QTimer>

namespace qv {

namespace {

// A fresh UUID after the prefix gives two notifications of the same kind different identifiers.
std::string identifierFor(std::string_view prefix)
{
    return std::string(prefix) + "." + Uuid::create().toString();
}

} // namespace

NotificationManager::NotificationManager(platform::DesktopNotifications service)
    : m_service(std::move(service))
    , m_isAuthorized(std::make_shared<std::atomic<bool>>(false))
{
}

NotificationManager& NotificationManager::shared()
{
    // Allocated once and not deleted, so its lifetime does not depend on the order in which
    // statics are destroyed at exit.
    static auto* instance = new NotificationManager();
    return *instance;
}

void NotificationManager::requestAuthorization(std::function<void(bool granted)> completion)
{
    // Held weakly because the answer can arrive after the manager is gone; the flag is then
    // skipped, but the completion still runs. Any successful answer from the server counts as
    // granted.
    std::weak_ptr<std::atomic<bool>> authorized = m_isAuthorized;
    m_service.serverInformation([authorized, completion = std::move(completion)](
                                    platform::DBusResult<platform::NotificationServerInfo> answer) {
        const bool granted = std::holds_alternative<platform::NotificationServerInfo>(answer);
        if (!granted)
            platform::consoleLine("Notification authorization error: "
                + std::get<platform::DBusFailure>(answer).message);
        if (auto flag = authorized.lock())
            flag->store(granted);
        if (completion)
            completion(granted);
    });
}

void NotificationManager::send(platform::DesktopNotification notification)
{
    // The timer needs a thread with a running event loop, hence the main thread. Service and
    // notification are captured by value, so nothing here refers back to the manager during the
    // delay.
    platform::runOnMain([service = m_service, notification = std::move(notification)] {
        QTimer::singleShot(kDelay, [service, notification] {
            service.notify(notification, [](platform::DBusResult<uint32_t> answer) {
                if (auto* failure = std::get_if<platform::DBusFailure>(&answer))
                    platform::consoleLine("Failed to send notification: " + failure->message);
            });
        });
    });
}

void NotificationManager::sendCompletionNotification(const std::filesystem::path& file)
{
    // The final true asks for a sound, the choice that sendNotification leaves to its caller.
    send({ identifierFor(Constants::NotificationID::recordingCompleted), "Recording Completed",
        "File saved to: " + file.string(), true });
}

void NotificationManager::sendErrorNotification(const RecordingError& error)
{
    send({ identifierFor(Constants::NotificationID::recordingFailed), "Recording Failed",
        error.localizedDescription(), true });
}

void NotificationManager::sendPermissionNotification(PermissionType type)
{
    send({ identifierFor(Constants::NotificationID::permissionRequired), "Permission Required",
        "quorvantelis needs " + std::string(displayName(type)) + " permission to continue", true });
}

void NotificationManager::sendDiskSpaceWarning()
{
    send({ identifierFor(Constants::NotificationID::diskSpaceWarning), "Low Disk Space",
        "Your disk is running low on space. Recording may fail.", true });
}

void NotificationManager::sendNotification(
    const std::string& title, const std::string& body, bool sound)
{
    send({ identifierFor("quorvantelis.notification"), title, body, sound });
}

} // namespace qv

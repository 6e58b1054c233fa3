#pragma once
// Sends the application's desktop notifications: a recording completed or failed, a missing
// permission, low disk space, and notifications with the caller's own texts. Each is shown one
// second after it is asked for and has an identifier of its own, so none replaces another.
// "Authorized" means a notification service answers on the session bus.
// Thread: any thread may call; answers and the authorization callback arrive on the main thread.

#include "model/PermissionType.h"
#include "model/RecordingError.h"
#include "platform/desktop/DesktopNotifications.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace qv {

class NotificationManager {
public:
    static constexpr std::chrono::milliseconds kDelay { 1000 };

    explicit NotificationManager(
        platform::DesktopNotifications service = platform::DesktopNotifications());
    static NotificationManager& shared();

    void requestAuthorization(std::function<void(bool granted)> completion = nullptr);
    bool isAuthorized() const { return m_isAuthorized->load(); }

    void sendCompletionNotification(const std::filesystem::path& file);
    void sendErrorNotification(const RecordingError& error);
    void sendPermissionNotification(PermissionType type);
    void sendDiskSpaceWarning();
    void sendNotification(const std::string& title, const std::string& body, bool sound = true);

private:
    void send(platform::DesktopNotification notification);

    platform::DesktopNotifications m_service;
    std::shared_ptr<std::atomic<bool>> m_isAuthorized;
};

} // namespace qv

#pragma once
// Hands a file to the desktop: opens it with the application the user chose for its type
// (xdg-open, which asks the desktop's own launcher), or shows it selected in the file manager
// (org.freedesktop.FileManager1.ShowItems on the session bus); where no file manager answers,
// the folder that holds it opens with the folder's default application. Neither waits for the
// desktop.
// Thread: any (the D-Bus call leaves from the main thread; its answer arrives there).

#include "platform/desktop/DBusFailure.h"

#include <QDBusConnection>

#include <filesystem>
#include <functional>
#include <optional>

namespace qv::platform {

class DesktopLauncher {
public:
    static constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
    static constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
    static constexpr const char* kFileManagerInterface = "org.freedesktop.FileManager1";

    DesktopLauncher() = delete;

    // Starts the default application on the file; false when no launcher could be started.
    static bool openWithDefaultApplication(const std::filesystem::path& file);
    // Asks the file manager to show the file selected in its folder, else opens that folder.
    // `done` (optional) gets the file manager's failure, or nothing on success, on the main
    // thread, once the folder has been handed on.
    static void revealInFileManager(const std::filesystem::path& file,
        std::function<void(std::optional<DBusFailure>)> done = nullptr,
        QDBusConnection connection = QDBusConnection::sessionBus());
};

} // namespace qv::platform

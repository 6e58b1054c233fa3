#pragma once
// Hands a file to the desktop: opens it with the application the user chose for its type
// (xdg-open, which asks the desktop's own launcher), or shows it selected in the file manager
// (org.freedesktop.FileManager1.ShowItems on the session bus); where no file manager answers,
// the folder that holds it opens with the folder's default application. Neither blocks: the
// launcher's answer is its exit status, read when it ends. A launcher still running after
// kLauncherAnswer has started an application (xdg-open runs some in the foreground) and is
// taken as having opened the file; it is left running when the application quits. Paths are
// made absolute before they become URLs.
// Thread: any; the answers arrive on the main thread.

#include "platform/desktop/DBusFailure.h"

#include <QDBusConnection>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qv::platform {

class DesktopLauncher {
public:
    static constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
    static constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
    static constexpr const char* kFileManagerInterface = "org.freedesktop.FileManager1";
    static constexpr std::chrono::seconds kLauncherAnswer { 10 };

    // Why a launch showed nothing ("xdg-open found no application to open it"); none when it
    // did.
    using LaunchResult = std::optional<std::string>;

    // How a reveal ended: the file manager showed the file, or its folder went to the folder's
    // application, or nothing could show it (`failure`, with the launcher's reason).
    struct RevealOutcome {
        std::optional<DBusFailure> fileManagerFailure; // when the file manager did not show it
        LaunchResult failure; // when the folder's application could not show it either
        std::filesystem::path folder; // the folder that holds the file, absolute
    };

    DesktopLauncher() = delete;

    // Starts the default application on the file; `done` (optional) gets the launcher's answer.
    static void openWithDefaultApplication(
        const std::filesystem::path& file, std::function<void(LaunchResult)> done = nullptr);
    // Asks the file manager to show the file selected in its folder, else opens that folder.
    // `done` (optional) gets how it ended.
    static void revealInFileManager(const std::filesystem::path& file,
        std::function<void(RevealOutcome)> done = nullptr,
        QDBusConnection connection = QDBusConnection::sessionBus());

    // `file` from the root (the working folder's path before a relative one), as a URL takes it.
    static std::filesystem::path absolute(const std::filesystem::path& file);
};

} // namespace qv::platform

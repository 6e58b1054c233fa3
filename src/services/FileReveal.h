#pragma once
// Shows a file in the file manager, or at least its folder (platform::DesktopLauncher), and
// where nothing on this desktop could show either (no file manager answers, and xdg-open is
// missing or finds no application for folders) tells the user so in an alert that names the
// folder, through the installed AlertPresenter, rather than leaving a click that did nothing.
// Thread: main.

#include <filesystem>
#include <string>

namespace qv {

class FileReveal {
public:
    static constexpr const char* kAlertTitle = "Cannot Show in File Manager";

    FileReveal() = delete;

    static void reveal(const std::filesystem::path& file);
    // The alert's text: the folder on a line of its own, then why nothing could show it.
    static std::string alertMessage(const std::filesystem::path& folder, const std::string& reason);
};

} // namespace qv

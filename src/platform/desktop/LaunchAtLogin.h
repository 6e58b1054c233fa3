#pragma once
// Starting the application when the user logs in, through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/quorvantelis.desktop. It is on while that file exists and does
// not say Hidden=true (the way a desktop switches an entry off). There is no approval step.
// Stateless (every call reads the environment and the file afresh); any thread.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace qv::platform {

// Writing or removing the entry failed; what() carries the system's own message.
class LaunchAtLoginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LaunchAtLogin {
public:
    static constexpr const char* kEntryFileName = "quorvantelis.desktop";

    LaunchAtLogin() = delete;

    static std::filesystem::path entryFile();
    static bool isEnabled();
    // Writes the entry whole or not at all (a new file renamed over the old one); it starts
    // `executable`, an absolute path. Throws LaunchAtLoginError.
    static void enable(const std::filesystem::path& executable);
    // Removes the entry; nothing to do when there is none. Throws LaunchAtLoginError.
    static void disable();

    // The entry's Exec value for a program path: the path as one quoted argument, with the
    // escapes of the Desktop Entry Specification (quoting, "%%", then the string escapes).
    static std::string execValue(const std::filesystem::path& executable);
};

} // namespace qv::platform

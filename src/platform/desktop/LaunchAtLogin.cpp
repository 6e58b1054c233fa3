/*
 * Manages the autostart entry as a plain file: isEnabled parses it, enable writes a replacement
 * and disable unlinks it. Writing goes through a temporary file in the same folder that is renamed
 * into place as the last step, so a failure before that leaves the old entry as it was. System
 * errors become LaunchAtLoginError with the path in front.
 */
#include "platform/desktop/LaunchAtLogin.h"

#include "platform/desktop/XdgPaths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int error)
{
    throw LaunchAtLoginError(path.string() + ": " + std::strerror(error));
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A write may take only part of the text or be interrupted by a signal, so it goes on from what
// was written until all is out.
void writeAll(int fd, const std::string& text, const std::filesystem::path& path)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(path, errno);
        written += static_cast<size_t>(n);
    }
}

} // namespace

std::filesystem::path LaunchAtLogin::entryFile()
{
    return XdgPaths::configHome() / "autostart" / kEntryFileName;
}

bool LaunchAtLogin::isEnabled()
{
    // An entry that cannot be opened counts as off, just like a missing one.
    std::ifstream in(entryFile());
    if (!in)
        return false;
    std::string line;
    bool inMainGroup = false;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (!line.empty() && line.front() == '[') {
            // Hidden counts only in this group; the same key under another heading is passed over.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (inMainGroup && equals != std::string::npos
            && trimmed(line.substr(0, equals)) == "Hidden"
            && trimmed(line.substr(equals + 1)) == "true")
            return false;
    }
    return true;
}

std::string LaunchAtLogin::execValue(const std::filesystem::path& executable)
{
    // Quoting comes first and the string escapes second, so the backslashes added here are doubled
    // below: /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b", quotes included. A "%" is doubled
    // to keep it from being read as a field code.
    std::string quoted = "\"";
    for (char c : executable.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

void LaunchAtLogin::enable(const std::filesystem::path& executable)
{
    const auto file = entryFile();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
        throw LaunchAtLoginError(file.parent_path().string() + ": " + ec.message());

    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=quorvantelis\n"
                             "Comment=Screen recorder\n"
                             "Exec="
        + execValue(executable)
        + "\n"
          "Terminal=false\n";
    // In the entry's own folder, because a rename replaces a file in one step only within one file
    // system. mkstemp fills in the X's in this string.
    std::string temporary = (file.parent_path() / ".quorvantelis.desktop.XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        fail(file.parent_path(), errno);
    try {
        writeAll(fd, text, temporary);
        // mkstemp creates the file for its owner alone, so the mode is widened. The sync comes
        // before the rename, so that the entry's name does not come to stand for data not yet on
        // disk.
        if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)
            fail(temporary, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    // Outside the try block, so the descriptor is not closed twice. The error is saved first
    // because unlink may overwrite errno.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(temporary, error);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(file, error);
    }
}

void LaunchAtLogin::disable()
{
    const auto file = entryFile();
    // An entry that is already gone is the wanted result.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        fail(file, errno);
}

} // namespace qv::platform

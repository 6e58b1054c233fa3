/*
 * Works out where the user's files belong from environment variables, the password database and
 * the user-dirs.dirs file. The base folders fall back to places under home(), the application
 * folders are built on those, and the documents and videos folders go through userDir(), which
 * reads the file and hands its text to parseUserDir(). Nothing is cached, so a changed variable or
 * file counts from the next call, and no folder is created here.
 */
#include "platform/desktop/XdgPaths.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace qv::platform {

namespace {

// Unset, empty and relative values all give nullopt, so callers need just one fallback: HOME=work
// is passed over like a missing HOME.
std::optional<std::filesystem::path> absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    std::filesystem::path path(value);
    // The base directory convention says relative values are invalid and must be ignored.
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

std::string trim(const std::string& text)
{
    // Line feeds are already gone through getline; the \r is in the set so that files with CRLF
    // line ends parse too.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

std::filesystem::path XdgPaths::home()
{
    if (auto env = absoluteEnv("HOME"))
        return *env;
    // getpwuid gives null when the user id has no entry. Its result lies in storage that later
    // calls may overwrite, so the folder is copied into a path right away.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::filesystem::path XdgPaths::configHome()
{
    return absoluteEnv("XDG_CONFIG_HOME").value_or(home() / ".config");
}

std::filesystem::path XdgPaths::dataHome()
{
    return absoluteEnv("XDG_DATA_HOME").value_or(home() / ".local" / "share");
}

std::filesystem::path XdgPaths::stateHome()
{
    return absoluteEnv("XDG_STATE_HOME").value_or(home() / ".local" / "state");
}

std::filesystem::path XdgPaths::cacheHome()
{
    return absoluteEnv("XDG_CACHE_HOME").value_or(home() / ".cache");
}

std::filesystem::path XdgPaths::appConfigDir()
{
    return configHome() / kApplicationFolder;
}
std::filesystem::path XdgPaths::appDataDir()
{
    return dataHome() / kApplicationFolder;
}
std::filesystem::path XdgPaths::logsDir()
{
    return stateHome() / kApplicationFolder;
}

namespace {

// The fallback under home serves for a missing file, a missing key and an entry that
// parseUserDir() rejects or treats as switched off.
std::filesystem::path userDir(const char* name, const char* fallback)
{
    const auto homeDir = XdgPaths::home();
    std::ifstream file(XdgPaths::configHome() / "user-dirs.dirs");
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        if (auto dir = XdgPaths::parseUserDir(text.str(), name, homeDir))
            return *dir;
    }
    return homeDir / fallback;
}

} // namespace

std::filesystem::path XdgPaths::documentsDir()
{
    return userDir("DOCUMENTS", "Documents");
}

std::filesystem::path XdgPaths::videosDir()
{
    return userDir("VIDEOS", "Videos");
}

std::vector<std::filesystem::path> XdgPaths::applicationFolders()
{
    // Order is precedence: the user's own folder comes first, then the system ones as listed.
    // XDG_DATA_DIRS=/a::/b adds /a/applications and /b/applications, skipping the empty part.
    std::vector<std::filesystem::path> folders { dataHome() / "applications" };
    std::string dirs = "/usr/local/share:/usr/share";
    if (const char* d = std::getenv("XDG_DATA_DIRS"); d && *d)
        dirs = d;
    std::istringstream parts(dirs);
    std::string part;
    while (std::getline(parts, part, ':'))
        if (!part.empty())
            folders.push_back(std::filesystem::path(part) / "applications");
    return folders;
}

std::optional<std::filesystem::path> XdgPaths::parseUserDir(
    const std::string& userDirsText, const std::string& name, const std::filesystem::path& homeDir)
{
    const std::string key = "XDG_" + name + "_DIR";
    std::istringstream lines(userDirsText);
    std::string line;
    // The last line for the key decides: a later good one replaces the result, and a later
    // unusable one clears it.
    std::optional<std::filesystem::path> found;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos || trim(line.substr(0, equals)) != key)
            continue;
        std::string value = trim(line.substr(equals + 1));
        // The file's format: a double-quoted value that is "$HOME/…" or an absolute path.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
            found.reset();
            continue;
        }
        value = value.substr(1, value.size() - 2);
        std::filesystem::path path;
        if (value == "$HOME" || value == "$HOME/") {
            found.reset(); // a folder set to home itself is switched off
            continue;
        }
        // "$HOME/" is six characters long: with home /home/u, "$HOME/Clips/" leaves "Clips/" and
        // gives /home/u/Clips/.
        if (value.rfind("$HOME/", 0) == 0)
            path = homeDir / value.substr(6);
        else if (!value.empty() && value.front() == '/')
            path = value;
        else {
            found.reset();
            continue;
        }
        path = path.lexically_normal();
        // A trailing slash leaves an empty file name, so /home/u/Clips/ becomes /home/u/Clips. The
        // root itself is left as it is.
        if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
            path = path.parent_path();
        found = path;
    }
    return found;
}

} // namespace qv::platform

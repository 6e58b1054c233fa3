#pragma once
// The freedesktop base and user folders the application keeps its files in. Every lookup reads
// the environment afresh, so tests can point XDG_* and HOME at a temporary folder.
// Thread: any.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

class XdgPaths {
public:
    static constexpr const char* kApplicationFolder = "quorvantelis";

    // $HOME, else the password database's home folder.
    static std::filesystem::path home();

    // $XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_STATE_HOME, $XDG_CACHE_HOME when absolute, else
    // ~/.config, ~/.local/share, ~/.local/state, ~/.cache.
    static std::filesystem::path configHome();
    static std::filesystem::path dataHome();
    static std::filesystem::path stateHome();
    static std::filesystem::path cacheHome();

    // The application's own folders below those ("quorvantelis"); not created here.
    static std::filesystem::path appConfigDir();
    static std::filesystem::path appDataDir();
    // Log files (the state folder is where the base directory convention puts logs).
    static std::filesystem::path logsDir();

    // The user's Documents folder as xdg-user-dirs answers it (XDG_DOCUMENTS_DIR in
    // $XDG_CONFIG_HOME/user-dirs.dirs), else ~/Documents.
    static std::filesystem::path documentsDir();
    // The user's Videos folder (XDG_VIDEOS_DIR), else ~/Videos.
    static std::filesystem::path videosDir();

    // The folders desktop entries are installed in, most important first: the "applications"
    // folder of the data home, then of each of $XDG_DATA_DIRS (else /usr/local/share and
    // /usr/share).
    static std::vector<std::filesystem::path> applicationFolders();

    // One entry ("DOCUMENTS", "VIDEOS", …) of a user-dirs.dirs text with $HOME expanded; absent
    // when the entry is missing, malformed or disabled (set to $HOME itself).
    static std::optional<std::filesystem::path> parseUserDir(const std::string& userDirsText,
        const std::string& name, const std::filesystem::path& home);
};

} // namespace qv::platform

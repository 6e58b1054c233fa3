#pragma once
// The installed applications' desktop entries (".desktop" files), looked up by what a window's
// WM_CLASS can match: the entry's StartupWMClass, then its file name without ".desktop" (the
// last part of a reverse-DNS name too), case-insensitively. Hidden entries and entries without a
// Name are left out; earlier folders win, as XDG orders them.
// Thread: built on any thread; a built index is read-only, shared between threads.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv::platform {

class DesktopEntryIndex {
public:
    struct Entry {
        std::string id; // the desktop file id: the path below its folder, "/" as "-", no suffix
        std::string name;
    };

    // Reads the entries below `folders`; none given: $XDG_DATA_HOME and $XDG_DATA_DIRS (or
    // their defaults), each with "applications" added.
    explicit DesktopEntryIndex(std::vector<std::filesystem::path> folders = {});

    // The entry of a window's WM_CLASS instance and class; null when none matches.
    const Entry* find(const std::string& instance, const std::string& wmClass) const;

    // Reading every entry takes milliseconds and a capture's window list is reloaded twice a
    // second: one index for the process, read again when the folders change or after a minute.
    static std::shared_ptr<const DesktopEntryIndex> shared(
        const std::vector<std::filesystem::path>& folders);

private:
    void scan(const std::filesystem::path& folder);
    void read(const std::filesystem::path& path, const std::string& id);

    std::map<std::string, Entry> m_byWmClass;
    std::map<std::string, Entry> m_byFileName;
};

} // namespace qv::platform

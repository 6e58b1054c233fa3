/*
 * Reads desktop entries into two maps, one keyed by StartupWMClass and one by file id, and finds
 * the entry for a window. The constructor scans the folders in order, and since emplace keeps an
 * existing key, the first entry read wins. shared() caches one index per process behind a mutex.
 */
#include "platform/desktop/DesktopEntryIndex.h"

#include "platform/desktop/DesktopFileId.h"
#include "platform/desktop/XdgPaths.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <mutex>

namespace qv::platform {
namespace {

std::string lower(std::string s)
{
    // Taken as unsigned char because tolower() is undefined for negative values, which bytes of
    // UTF-8 text can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex(std::vector<std::filesystem::path> folders)
{
    if (folders.empty())
        folders = XdgPaths::applicationFolders();
    for (const auto& folder : folders)
        scan(folder);
}

// Tries both keys against StartupWMClass before either against file names, so a declared class
// beats a name that merely looks alike; within each pass the class goes before the instance. The
// pointer leads into this index, so the caller must keep the index alive while using it.
const DesktopEntryIndex::Entry* DesktopEntryIndex::find(
    const std::string& instance, const std::string& wmClass) const
{
    for (const auto& key : { wmClass, instance }) {
        if (key.empty())
            continue;
        if (auto it = m_byWmClass.find(lower(key)); it != m_byWmClass.end())
            return &it->second;
    }
    for (const auto& key : { wmClass, instance }) {
        if (key.empty())
            continue;
        if (auto it = m_byFileName.find(lower(key)); it != m_byFileName.end())
            return &it->second;
    }
    return nullptr;
}

std::shared_ptr<const DesktopEntryIndex> DesktopEntryIndex::shared(
    const std::vector<std::filesystem::path>& folders)
{
    static std::mutex mutex;
    static std::vector<std::filesystem::path> cachedFolders;
    static std::shared_ptr<const DesktopEntryIndex> cached;
    static std::chrono::steady_clock::time_point loaded;
    // Held during the reading too, so threads that arrive together wait for one index instead of
    // each building their own. Holders of a replaced index keep it through their shared pointer.
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!cached || cachedFolders != folders || now - loaded > std::chrono::minutes(1)) {
        cached = std::make_shared<const DesktopEntryIndex>(folders);
        cachedFolders = folders;
        loaded = now;
    }
    return cached;
}

void DesktopEntryIndex::scan(const std::filesystem::path& folder)
{
    std::error_code ec;
    // With an error code a missing or unreadable folder ends the loop instead of throwing.
    std::filesystem::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        if (path.extension() != ".desktop" || !it->is_regular_file(ec))
            continue;
        read(path, DesktopFileId::of(path, folder));
    }
}

void DesktopEntryIndex::read(const std::filesystem::path& path, const std::string& id)
{
    std::ifstream in(path);
    std::string line, name, wmClass;
    bool inMain = false, hidden = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            // Only the main group counts: an action group further down has a Name of its own,
            // which must not be taken for the application's.
            inMain = line.rfind("[Desktop Entry]", 0) == 0;
            continue;
        }
        if (!inMain)
            continue;
        // Translated names such as "Name[de]=" do not match this prefix, so the untranslated one
        // is kept.
        if (line.rfind("Name=", 0) == 0 && name.empty())
            name = line.substr(5);
        else if (line.rfind("StartupWMClass=", 0) == 0)
            wmClass = line.substr(15);
        else if (line == "Hidden=true")
            hidden = true; // a deleted entry, as XDG defines it
    }
    if (hidden || name.empty())
        return;
    Entry entry { id, name };
    if (!wmClass.empty())
        m_byWmClass.emplace(lower(wmClass), entry);
    std::string base = id;
    // For "org.gnome.Nautilus" the last dot is at 9, so the entry is filed under "nautilus" and,
    // below, under "org.gnome.nautilus". An id ending in a dot gets only its full key.
    if (auto dot = base.rfind('.'); dot != std::string::npos && dot + 1 < base.size()) {
        // Reverse-DNS ids (org.gnome.Nautilus) also match by their last part.
        m_byFileName.emplace(lower(base.substr(dot + 1)), entry);
    }
    m_byFileName.emplace(lower(base), entry);
}

} // namespace qv::platform

#pragma once
// The "hiddenApps" setting in the settings store: the settings window reads and rewrites the
// whole list; the screen capture reads which applications to leave out. Any thread (the store
// serialises access).

#include "capture/AppInfo.h"

#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace platform {
class SettingsStore;
}

class HiddenApplicationsList {
public:
    // The stored list; none when the setting is missing or does not decode.
    static std::optional<std::vector<AppInfo>> load(platform::SettingsStore& store);
    // Stores the whole list as data (an empty list as "[]").
    static void save(platform::SettingsStore& store, const std::vector<AppInfo>& list);
    // The bundle identifiers a display recording leaves out (see AppInfo::bundleIDsToExclude).
    static std::vector<std::string> excludedBundleIDs(platform::SettingsStore& store);
};

} // namespace qv

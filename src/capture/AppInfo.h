#pragma once
// One entry of the hidden-applications list: an application every display recording leaves
// out, and its stored form (the "hiddenApps" setting: UTF-8 JSON, an array of objects with the
// string members "bundleID" and "name"). A plain value; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct AppInfo {
    std::string bundleID; // the only field captures match on
    std::string name; // shown in the settings list

    bool operator==(const AppInfo&) const = default;

    // The stored form of a whole list, in list order; "[]" for an empty list.
    static std::string encodeList(const std::vector<AppInfo>& list);
    // The list, or none when the data is not an array of entries that each carry both string
    // members (one bad entry makes the whole list unreadable; unknown members are ignored).
    static std::optional<std::vector<AppInfo>> decodeList(std::string_view data);
    // For leaving applications out of captures only: every entry whose "bundleID" is a string,
    // even when other entries are broken, so one bad entry does not let hidden applications
    // into a recording. Empty when the data is not a JSON array.
    static std::vector<std::string> bundleIDsToExclude(std::string_view data);
};

} // namespace qv

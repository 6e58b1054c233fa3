/*
 * Converts the hidden-applications list to JSON text and back with nlohmann::json. The two readers
 * check the same shape but treat a bad entry differently: one gives up the whole list, the other
 * skips that entry and keeps the rest.
 */
#include "capture/AppInfo.h"

#include <nlohmann/json.hpp>

namespace qv {

std::string AppInfo::encodeList(const std::vector<AppInfo>& list)
{
    // An explicit array makes an empty list dump as "[]"; a default-made json value would dump as
    // "null".
    nlohmann::json array = nlohmann::json::array();
    for (const auto& entry : list)
        array.push_back({ { "bundleID", entry.bundleID }, { "name", entry.name } });
    return array.dump();
}

std::optional<std::vector<AppInfo>> AppInfo::decodeList(std::string_view data)
{
    // The false argument turns a parse error into a discarded value instead of an exception.
    auto json = nlohmann::json::parse(data, nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return std::nullopt;
    std::vector<AppInfo> list;
    for (const auto& element : json) {
        if (!element.is_object())
            return std::nullopt;
        auto id = element.find("bundleID");
        auto name = element.find("name");
        if (id == element.end() || name == element.end() || !id->is_string() || !name->is_string())
            return std::nullopt;
        list.push_back({ id->get<std::string>(), name->get<std::string>() });
    }
    return list;
}

std::vector<std::string> AppInfo::bundleIDsToExclude(std::string_view data)
{
    std::vector<std::string> ids;
    auto json = nlohmann::json::parse(data, nullptr, false);
    if (json.is_discarded() || !json.is_array())
        return ids;
    for (const auto& element : json) {
        if (!element.is_object())
            continue;
        auto id = element.find("bundleID");
        // [{"name":"A"},{"bundleID":"x"}] gives just "x" here, while decodeList gives none for it.
        if (id != element.end() && id->is_string())
            ids.push_back(id->get<std::string>());
    }
    return ids;
}

} // namespace qv

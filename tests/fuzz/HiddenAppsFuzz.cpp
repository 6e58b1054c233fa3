// The "hiddenApps" setting's readers on arbitrary bytes: the list reader either finds no list or
// a list that writes and reads back unchanged; the capture's lenient reader never finds fewer
// identifiers than the strict one.

#include "capture/AppInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto excluded = qv::AppInfo::bundleIDsToExclude(text);
    auto list = qv::AppInfo::decodeList(text);
    if (!list)
        return 0;
    auto again = qv::AppInfo::decodeList(qv::AppInfo::encodeList(*list));
    if (!again || *again != *list)
        std::abort();
    for (const auto& entry : *list) {
        if (std::find(excluded.begin(), excluded.end(), entry.bundleID) == excluded.end())
            std::abort();
    }
    return 0;
}

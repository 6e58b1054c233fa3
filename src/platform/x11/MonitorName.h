#pragma once
// The name a person knows a display by: the monitor's model name from its EDID, else the
// RandR monitor's name ("DP-1"), or "Display <id>" when no attached monitor matches.
// Thread: any (each call opens its own short connection to the X server).

#include "platform/core/ShareableContent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

class MonitorName {
public:
    static std::string caption(
        const ShareableDisplay& display, const std::string& displayName = {});
    // The display product name descriptor (0xFC) of an EDID block, trimmed; none without one.
    static std::optional<std::string> nameInEdid(const std::vector<uint8_t>& edid);
};

} // namespace qv::platform

#pragma once
// Which displays are attached now, as RandR monitors of the X server, and how a capture
// display maps to one of them. Small on purpose: the capture layer does the full enumeration.
// Thread: any (each call opens its own short connection to the X server).

#include "platform/core/ShareableContent.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

class DisplayIdentity {
public:
    // The attached monitors, in the server's order; empty without an X server. The main one is
    // the primary monitor, else the first (X servers without a primary output, such as Xvfb).
    static std::vector<ShareableDisplay> attachedDisplays(const std::string& displayName = {});

    // The attached monitor that a capture display stands for (same displayID); absent when it
    // is no longer attached.
    static std::optional<ShareableDisplay> screenFor(
        const ShareableDisplay& captureDisplay, const std::string& displayName = {});
    // The display is attached and is the main one.
    static bool isMainScreen(const ShareableDisplay& display, const std::string& displayName = {});
};

} // namespace qv::platform

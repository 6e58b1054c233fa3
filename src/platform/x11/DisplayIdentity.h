#pragma once
// Which displays are attached now, as the capture layer lists them (RandR monitors, else the whole
// screen as one display), and how a capture display maps to one of them.
// Thread: any (each call opens its own short connection to the X server).

#include "platform/core/ShareableContent.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::platform {

class DisplayIdentity {
public:
    // The attached monitors, the main one first; empty without an X server. The main one is the
    // primary monitor, else the first (X servers without a primary output, such as Xvfb); a
    // server without RandR has one display, its whole screen.
    static std::vector<ShareableDisplay> attachedDisplays(const std::string& displayName = {});

    // The attached monitor that a capture display stands for (same displayID); absent when it
    // is no longer attached.
    static std::optional<ShareableDisplay> screenFor(
        const ShareableDisplay& captureDisplay, const std::string& displayName = {});
    // The display is attached and is the main one.
    static bool isMainScreen(const ShareableDisplay& display, const std::string& displayName = {});
};

} // namespace qv::platform

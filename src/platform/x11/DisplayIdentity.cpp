/*
 * Answers each question from a fresh listing: attachedDisplays connects and asks the content
 * provider, screenFor searches that list for a match, and isMainScreen reads the match's flag.
 */
#include "platform/x11/DisplayIdentity.h"

#include "platform/x11/ShareableContentProvider.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Logging.h"

namespace qv::platform {

std::vector<ShareableDisplay> DisplayIdentity::attachedDisplays(const std::string& displayName)
{
    try {
        X11Connection connection(displayName);
        return ShareableContentProvider::displays(connection);
    } catch (const X11Error& error) {
        qCWarning(lcX11) << error.what();
        // Callers see an unreachable server as one without displays, so screenFor finds nothing
        // and isMainScreen says false.
        return {};
    }
}

std::optional<ShareableDisplay> DisplayIdentity::screenFor(
    const ShareableDisplay& captureDisplay, const std::string& displayName)
{
    for (const auto& display : attachedDisplays(displayName))
        if (display.sameAs(captureDisplay))
            return display;
    return std::nullopt;
}

bool DisplayIdentity::isMainScreen(const ShareableDisplay& display, const std::string& displayName)
{
    const auto attached = screenFor(display, displayName);
    // The flag comes from the fresh listing, since the caller's copy may be out of date.
    return attached && attached->isPrimary;
}

} // namespace qv::platform

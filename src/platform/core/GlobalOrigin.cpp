/*
 * Picks the display whose frame anchors global points: the first one flagged primary, else the
 * front of the list. of() wraps that display's frame, and both functions give nullopt for an empty
 * list.
 */
#include "platform/core/GlobalOrigin.h"

#include <algorithm>

namespace qv::platform {

std::optional<ShareableDisplay> GlobalOrigin::display(const std::vector<ShareableDisplay>& displays)
{
    if (displays.empty())
        return std::nullopt;
    const auto primary = std::find_if(
        displays.begin(), displays.end(), [](const ShareableDisplay& d) { return d.isPrimary; });
    return primary != displays.end() ? *primary : displays.front();
}

std::optional<GlobalOrigin> GlobalOrigin::of(const std::vector<ShareableDisplay>& displays)
{
    if (auto origin = display(displays))
        return GlobalOrigin(origin->frame);
    return std::nullopt;
}

} // namespace qv::platform

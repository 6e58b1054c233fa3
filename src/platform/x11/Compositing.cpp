/*
 * Asks the X server a single question over a connection opened for this call alone, and turns each
 * failure handled here into a plain no.
 */
#include "platform/x11/Compositing.h"

#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace qv::platform {

bool hasCompositingManager(const std::string& displayName)
{
    try {
        X11Connection connection(displayName);
        // A compositing manager owns the selection of the screen it composites.
        const std::string name = "_NET_WM_CM_S" + std::to_string(connection.screenNumber());
        // On screen 0 this looks up _NET_WM_CM_S0.
        const uint32_t selection = connection.atom(name.c_str());
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
            xcb_get_selection_owner_reply(
                connection.raw(), xcb_get_selection_owner(connection.raw(), selection), nullptr),
            &std::free);
        // A failed request gives a null reply, which also counts as no manager.
        return reply && reply->owner != XCB_NONE;
    } catch (const X11Error&) {
        return false;
    }
}

} // namespace qv::platform

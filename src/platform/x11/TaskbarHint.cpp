/*
 * Sets or reads the skip-taskbar state of a window. Setting takes one of two paths, a message to
 * the window manager or a direct edit of the property, and the edit keeps the window's other
 * states.
 */
#include "platform/x11/TaskbarHint.h"

#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace qv::platform {
namespace {

constexpr const char* kSkipTaskbar = "_NET_WM_STATE_SKIP_TASKBAR";

bool isMapped(X11Connection& c, uint32_t window)
{
    auto* attributes = xcb_get_window_attributes_reply(
        c.raw(), xcb_get_window_attributes(c.raw(), window), nullptr);
    // A window that is gone gives no reply and counts as unmapped; one mapped under an unmapped
    // parent counts as mapped.
    const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(attributes);
    return mapped;
}

bool hasWindowManager(X11Connection& c)
{
    return !c.cardinalsProperty(c.root(), c.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW)
                .empty();
}

} // namespace

void setWindowSkipsTaskbar(X11Connection& c, uint32_t window, bool skip)
{
    c.internAtoms({ "_NET_WM_STATE", kSkipTaskbar, "_NET_SUPPORTING_WM_CHECK" });
    const uint32_t state = c.atom("_NET_WM_STATE");
    const uint32_t skipTaskbar = c.atom(kSkipTaskbar);
    if (isMapped(c, window) && hasWindowManager(c)) {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = state;
        event.data.data32[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
        event.data.data32[1] = skipTaskbar;
        event.data.data32[3] = 1; // asked by an ordinary application
        // With these two masks on the root, the event goes to the client that manages the root's
        // children, the window manager.
        xcb_send_event(c.raw(), 0, c.root(),
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&event));
    } else {
        auto states = c.cardinalsProperty(window, state, XCB_ATOM_ATOM);
        const auto found = std::find(states.begin(), states.end(), skipTaskbar);
        // Nothing to change when the wish matches the list: skip is true and the atom is present,
        // or skip is false and it is absent. Past this point, `found` is valid whenever skip is
        // false.
        if (skip == (found != states.end()))
            return;
        if (skip)
            states.push_back(skipTaskbar);
        else
            states.erase(found);
        xcb_change_property(c.raw(), XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
            static_cast<uint32_t>(states.size()), states.data());
    }
    // A round trip, so the change has reached the server before a short-lived connection ends.
    std::free(xcb_get_input_focus_reply(c.raw(), xcb_get_input_focus(c.raw()), nullptr));
}

// Reads what the property holds now. After a request sent to a manager, the new state shows only
// once the manager has acted, which the setter's round trip does not wait for.
bool windowSkipsTaskbar(X11Connection& c, uint32_t window)
{
    const auto states = c.cardinalsProperty(window, c.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    return std::find(states.begin(), states.end(), c.atom(kSkipTaskbar)) != states.end();
}

} // namespace qv::platform

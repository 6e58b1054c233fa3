/*
 * Sets and reads EWMH hints on a window. The setters intern the atoms, find out whether a window
 * manager is in charge of the window, then either send a client message to the root or rewrite the
 * property, and end with a round trip. The readers look only at the property on the server, so
 * after a request to a manager they show the new state only once the manager has acted on it.
 */
#include "platform/x11/WindowStateHints.h"

#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace qv::platform {
namespace {

constexpr uint32_t kAllWorkspaces = 0xFFFFFFFF;

const char* atomName(WindowStateHint hint)
{
    switch (hint) {
    case WindowStateHint::skipTaskbar:
        return "_NET_WM_STATE_SKIP_TASKBAR";
    case WindowStateHint::sticky:
        return "_NET_WM_STATE_STICKY";
    }
    return "";
}

bool isMapped(X11Connection& c, uint32_t window)
{
    auto* attributes = xcb_get_window_attributes_reply(
        c.raw(), xcb_get_window_attributes(c.raw(), window), nullptr);
    // A mapped window under an unmapped ancestor (unviewable) counts as mapped; a failed reply
    // counts as not mapped.
    const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(attributes);
    return mapped;
}

// Whether the window manager owns the window's hints now: it is mapped, and a manager runs.
bool managerOwnsHints(X11Connection& c, uint32_t window)
{
    return isMapped(c, window)
        && !c.cardinalsProperty(c.root(), c.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW)
                .empty();
}

// A request to the window manager about one of our windows, as its client message `type`.
void askManager(X11Connection& c, uint32_t window, uint32_t type, std::array<uint32_t, 4> data)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    // The data is five 32-bit values: the four given fill the first ones, and the fifth stays 0
    // from the initializer.
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    // A window manager holds the redirect selection on the root, so this mask gets the event to
    // it; the window meant is named only inside the event.
    xcb_send_event(c.raw(), 0, c.root(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
}

// Who asks, in the client messages: an ordinary application.
constexpr uint32_t kApplication = 1;

void changeState(X11Connection& c, uint32_t window, uint32_t hint, bool on, bool askingManager)
{
    const uint32_t state = c.atom("_NET_WM_STATE");
    if (askingManager) {
        askManager(c, window, state, { on ? 1u : 0u, hint, 0, kApplication }); // ADD or REMOVE
        return;
    }
    auto states = c.cardinalsProperty(window, state, XCB_ATOM_ATOM);
    const auto found = std::find(states.begin(), states.end(), hint);
    // Nothing to write when the list already agrees: on with the hint present, or off with it
    // absent. Past here, `found` is a real element whenever `on` is false, as erase needs.
    if (on == (found != states.end()))
        return;
    if (on)
        states.push_back(hint);
    else
        states.erase(found);
    // The whole list is replaced; the window's other states survive because they were read above.
    xcb_change_property(c.raw(), XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
        static_cast<uint32_t>(states.size()), states.data());
}

// A round trip, so a change has reached the server before a short-lived connection ends.
void roundTrip(X11Connection& c)
{
    // The server handles a connection's requests in order, so this reply means the earlier ones
    // were handled; its content is unused.
    std::free(xcb_get_input_focus_reply(c.raw(), xcb_get_input_focus(c.raw()), nullptr));
}

void internHintAtoms(X11Connection& c)
{
    c.internAtoms({ "_NET_WM_STATE", atomName(WindowStateHint::skipTaskbar),
        atomName(WindowStateHint::sticky), "_NET_WM_DESKTOP", "_NET_SUPPORTING_WM_CHECK" });
}

} // namespace

void setWindowStateHint(X11Connection& c, uint32_t window, WindowStateHint hint, bool on)
{
    internHintAtoms(c);
    changeState(c, window, c.atom(atomName(hint)), on, managerOwnsHints(c, window));
    roundTrip(c);
}

bool hasWindowStateHint(X11Connection& c, uint32_t window, WindowStateHint hint)
{
    const auto states = c.cardinalsProperty(window, c.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    return std::find(states.begin(), states.end(), c.atom(atomName(hint))) != states.end();
}

void setWindowOnAllWorkspaces(X11Connection& c, uint32_t window)
{
    internHintAtoms(c);
    // Asked once, so that the desktop and the sticky state take the same route.
    const bool askingManager = managerOwnsHints(c, window);
    const uint32_t desktop = c.atom("_NET_WM_DESKTOP");
    if (askingManager)
        askManager(c, window, desktop, { kAllWorkspaces, kApplication, 0, 0 });
    else
        xcb_change_property(c.raw(), XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32,
            1, &kAllWorkspaces);
    changeState(c, window, c.atom(atomName(WindowStateHint::sticky)), true, askingManager);
    roundTrip(c);
}

bool isWindowOnAllWorkspaces(X11Connection& c, uint32_t window)
{
    const auto desktop = c.cardinalsProperty(window, c.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    return !desktop.empty() && desktop[0] == kAllWorkspaces;
}

} // namespace qv::platform

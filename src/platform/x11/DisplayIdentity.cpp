#include "platform/x11/DisplayIdentity.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Logging.h"
#include "platform/x11/XcbReply.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace qv::platform {

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

std::string atomName(xcb_connection_t* connection, xcb_atom_t atom)
{
    XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(
        connection, xcb_get_atom_name(connection, atom), XcbDroppedError()));
    if (!reply)
        return {};
    return std::string(
        xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

} // namespace

std::vector<ShareableDisplay> DisplayIdentity::attachedDisplays(const std::string& displayName)
{
    std::vector<ShareableDisplay> displays;
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> connection(
        connectToXServer(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get())) {
        qCWarning(lcX11) << "Cannot connect to the X server" << displayName.c_str();
        return displays;
    }

    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return displays;
    const xcb_window_t root = screens.data->root;

    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(
        connection.get(), xcb_randr_get_monitors(connection.get(), root, 1), &error));
    if (!monitors) {
        qCWarning(lcX11) << "The X server lists no RandR monitors, error"
                         << (error ? error->error_code : 0);
        std::free(error);
        return displays;
    }

    bool anyPrimary = false;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* monitor = it.data;
        ShareableDisplay display;
        // The first output names the monitor for as long as it is plugged in; a monitor made
        // without outputs is named by its name's atom instead.
        const int outputCount = xcb_randr_monitor_info_outputs_length(monitor);
        display.displayID
            = outputCount > 0 ? xcb_randr_monitor_info_outputs(monitor)[0] : monitor->name;
        display.name = atomName(connection.get(), monitor->name);
        display.frame = Rect(monitor->x, monitor->y, monitor->width, monitor->height);
        display.isPrimary = monitor->primary != 0;
        anyPrimary = anyPrimary || display.isPrimary;
        displays.push_back(std::move(display));
    }
    if (!anyPrimary && !displays.empty())
        displays.front().isPrimary = true;
    return displays;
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
    return attached && attached->isPrimary;
}

} // namespace qv::platform

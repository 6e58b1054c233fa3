#include "platform/x11/ScreenSaverSuspension.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Logging.h"

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace qv::platform {

namespace {

// Suspend came with version 1.1 of the extension.
bool hasSuspend(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (!extension || !extension->present)
        return false;
    auto* version
        = xcb_screensaver_query_version_reply(c, xcb_screensaver_query_version(c, 1, 1), nullptr);
    const bool suspends = version
        && (version->server_major_version > 1
            || (version->server_major_version == 1 && version->server_minor_version >= 1));
    std::free(version);
    return suspends;
}

// True when the request went through; warns with the X error otherwise.
bool suspend(xcb_connection_t* c, bool on)
{
    if (xcb_generic_error_t* error = xcb_request_check(c, xcb_screensaver_suspend_checked(c, on))) {
        qCWarning(lcX11) << (on ? "Suspending" : "Resuming")
                         << "the X screen saver failed with X error" << int(error->error_code);
        std::free(error);
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<ScreenSaverSuspension> ScreenSaverSuspension::begin(const std::string& displayName)
{
    std::unique_ptr<X11Connection> connection;
    try {
        connection = std::make_unique<X11Connection>(displayName);
    } catch (const X11Error& error) {
        qCWarning(lcX11) << "Cannot hold the X screen saver:" << error.what();
        return nullptr;
    }
    if (!hasSuspend(connection->raw())) {
        qCWarning(lcX11) << "Cannot hold the X screen saver: the server lacks MIT-SCREEN-SAVER 1.1";
        return nullptr;
    }
    if (!suspend(connection->raw(), true))
        return nullptr;
    // A suspension keeps a screen saver from starting but leaves one that already runs: wake
    // the display, as input would.
    xcb_force_screen_saver(connection->raw(), XCB_SCREEN_SAVER_RESET);
    connection->flush();
    return std::unique_ptr<ScreenSaverSuspension>(new ScreenSaverSuspension(std::move(connection)));
}

ScreenSaverSuspension::ScreenSaverSuspension(std::unique_ptr<X11Connection> connection)
    : m_connection(std::move(connection))
{
}

ScreenSaverSuspension::~ScreenSaverSuspension()
{
    // Closing the connection would end the suspension as well; asking first means the server
    // has the screen saver back before this returns.
    suspend(m_connection->raw(), false);
}

} // namespace qv::platform

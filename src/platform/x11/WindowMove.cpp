/*
 * Queues, flushes or waits out requests on the toolkit's connection; without one, each function
 * does nothing.
 */
#include "platform/x11/WindowMove.h"

#include "platform/x11/ToolkitConnection.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace qv::platform {

bool moveWindow(uint32_t window, int x, int y)
{
    auto* connection = toolkitConnection();
    if (!connection)
        return false;
    // Values follow the mask's bit order, x before y. Negative places keep their bits: -10 travels
    // as 0xFFFFFFF6, which the server reads as signed.
    const int32_t values[] = { x, y };
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
        reinterpret_cast<const uint32_t*>(values));
    return true;
}

void flushWindowRequests()
{
    if (auto* connection = toolkitConnection())
        xcb_flush(connection);
}

void syncWindowRequests()
{
    if (auto* connection = toolkitConnection())
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace qv::platform

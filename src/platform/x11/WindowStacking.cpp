#include "platform/x11/WindowStacking.h"

#include "platform/x11/ToolkitConnection.h"

#include <xcb/xcb.h>

namespace qv::platform {

bool stackWindowBelow(uint32_t window, uint32_t sibling)
{
    auto* connection = toolkitConnection();
    if (!connection)
        return false;
    const uint32_t values[] = { sibling, XCB_STACK_MODE_BELOW };
    xcb_configure_window(
        connection, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    return true;
}

} // namespace qv::platform

#include "platform/x11/PointerPosition.h"

#include "platform/x11/ToolkitConnection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/xcb.h>

namespace qv::platform {

std::optional<Point> pointerPosition()
{
    auto* connection = toolkitConnection();
    if (!connection)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    XcbReply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(
        connection, xcb_query_pointer(connection, root), XcbDroppedError()));
    if (!reply)
        return std::nullopt;
    return Point { static_cast<double>(reply->root_x), static_cast<double>(reply->root_y) };
}

} // namespace qv::platform

#include "platform/x11/PointerPosition.h"

#include "platform/x11/ToolkitConnection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/xcb.h>

namespace qv::platform {

namespace {

XcbReply<xcb_query_pointer_reply_t> queryPointer()
{
    auto* connection = toolkitConnection();
    if (!connection)
        return nullptr;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    return XcbReply<xcb_query_pointer_reply_t>(xcb_query_pointer_reply(
        connection, xcb_query_pointer(connection, root), XcbDroppedError()));
}

} // namespace

std::optional<Point> pointerPosition()
{
    const auto reply = queryPointer();
    if (!reply)
        return std::nullopt;
    return Point { static_cast<double>(reply->root_x), static_cast<double>(reply->root_y) };
}

std::optional<bool> leftButtonHeld()
{
    const auto reply = queryPointer();
    if (!reply)
        return std::nullopt;
    return (reply->mask & XCB_BUTTON_MASK_1) != 0;
}

} // namespace qv::platform

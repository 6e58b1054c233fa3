/*
 * Asks the server about the pointer over the toolkit's connection, afresh at each call and with
 * nothing kept in between. Both public functions go through queryPointer(), which waits for the
 * reply; the button is asked for only after a window manager's mark has been found on the root.
 */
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

std::optional<bool> leftButtonHeldUnderWindowManager()
{
    // Without a window manager no press binding holds the pointer: the toolkit's events then
    // tell of the button as the server had it, however late they come.
    auto* connection = toolkitConnection();
    if (!connection)
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    static constexpr char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
    // Asked with only_if_exists set: where no client has named the property yet, the answer is no
    // atom, and none is created.
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof(kCheck) - 1, kCheck), XcbDroppedError()));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return std::nullopt;
    // One 32-bit unit is enough, as only the property's presence counts; a missing one, or one of
    // another type, gives an empty value.
    const XcbReply<xcb_get_property_reply_t> check(xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
        XcbDroppedError()));
    if (!check || xcb_get_property_value_length(check.get()) == 0)
        return std::nullopt;
    const auto reply = queryPointer();
    if (!reply)
        return std::nullopt;
    return (reply->mask & XCB_BUTTON_MASK_1) != 0;
}

} // namespace qv::platform

/*
 * Works out and changes stacking order on the toolkit's X connection: one function queues a
 * restack beneath a sibling, the other finds the lowest of several windows by comparing their
 * root-level ancestors against one snapshot of the root's children.
 */
#include "platform/x11/WindowStacking.h"

#include "platform/x11/ToolkitConnection.h"

#include "platform/x11/XcbReply.h"

#include <xcb/xcb.h>

#include <algorithm>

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

uint32_t lowestWindow(const std::vector<uint32_t>& windows)
{
    auto* connection = toolkitConnection();
    if (!connection || windows.empty())
        return 0;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), XcbDroppedError()));
    if (!tree)
        return 0;
    // QueryTree lists children from bottom to top, so a smaller pointer here means a lower window.
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    const xcb_window_t* last = first + xcb_query_tree_children_length(tree.get());
    uint32_t lowest = 0;
    const xcb_window_t* lowestAt = last;
    for (const uint32_t window : windows) {
        // Up to the root's child that holds it.
        xcb_window_t top = window;
        // Each step is a round trip, and 16 bounds the climb; a failed reply ends it at the last
        // window reached.
        for (int depth = 0; depth < 16; ++depth) {
            const XcbReply<xcb_query_tree_reply_t> up(xcb_query_tree_reply(
                connection, xcb_query_tree(connection, top), XcbDroppedError()));
            if (!up || up->parent == root || up->parent == XCB_NONE)
                break;
            top = up->parent;
        }
        const xcb_window_t* at = std::find(first, last, top);
        // A window not found yields `last`, which is where lowestAt starts, so it cannot win.
        if (at < lowestAt) {
            lowestAt = at;
            lowest = window;
        }
    }
    return lowest;
}

} // namespace qv::platform

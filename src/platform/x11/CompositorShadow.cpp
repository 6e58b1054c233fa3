#include "platform/x11/CompositorShadow.h"

#include "platform/x11/ToolkitConnection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/xcb.h>

#include <cstring>

namespace qv::platform {
namespace {

constexpr const char* kShadowAtom = "_COMPTON_SHADOW";

// How far up a window manager's frames may nest a client before the root is reached.
constexpr int kMaxFrameDepth = 8;

uint32_t shadowAtom(xcb_connection_t* c)
{
    // The toolkit's connection lives as long as the application.
    static uint32_t atom = [c] {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c,
            xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(kShadowAtom)), kShadowAtom),
            nullptr));
        return reply ? reply->atom : uint32_t { XCB_ATOM_NONE };
    }();
    return atom;
}

// The window holding `window` that is a child of the root: `window` itself when nothing framed
// it; none when it is gone.
uint32_t topLevelOf(xcb_connection_t* c, uint32_t window)
{
    for (int depth = 0; depth < kMaxFrameDepth; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), XcbDroppedError()));
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return window;
}

// A frame may go with its manager meanwhile: a refusal is dropped, not left to the toolkit.
void mark(xcb_connection_t* c, uint32_t window, uint32_t atom)
{
    const uint32_t none = 0;
    xcbDropError(c,
        xcb_change_property_checked(
            c, XCB_PROP_MODE_REPLACE, window, atom, XCB_ATOM_CARDINAL, 32, 1, &none));
}

} // namespace

bool refuseCompositorShadow(uint32_t window)
{
    xcb_connection_t* c = toolkitConnection();
    const uint32_t atom = c ? shadowAtom(c) : uint32_t { XCB_ATOM_NONE };
    if (atom == XCB_ATOM_NONE)
        return false;
    mark(c, window, atom);
    return true;
}

void refuseCompositorShadowOfFrame(uint32_t window)
{
    xcb_connection_t* c = toolkitConnection();
    const uint32_t atom = c ? shadowAtom(c) : uint32_t { XCB_ATOM_NONE };
    if (atom == XCB_ATOM_NONE)
        return;
    const uint32_t top = topLevelOf(c, window);
    if (top != XCB_WINDOW_NONE && top != window)
        mark(c, top, atom);
}

} // namespace qv::platform

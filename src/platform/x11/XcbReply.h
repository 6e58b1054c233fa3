#pragma once
// Internal to the X11 library (its .cpp files; its users see plain ids): an XCB reply owner, the
// two ways a refusal is dropped at once, and a window's placement asked in one go, so that a
// caller can send the requests of many windows before it reads the first reply. Thread: the
// connection's.

#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace qv::platform {

template <typename T> struct XcbFreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, XcbFreeDeleter<T>>;

// Where a reply read puts the server's refusal when the caller only needs "no reply": freed at
// the end of the statement. A null error pointer would queue it as an event instead, and these
// connections never read events, so it would stay for the connection's life:
//   XcbReply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, cookie, XcbDroppedError()));
class XcbDroppedError {
public:
    XcbDroppedError() = default;
    XcbDroppedError(const XcbDroppedError&) = delete;
    XcbDroppedError& operator=(const XcbDroppedError&) = delete;
    ~XcbDroppedError() { std::free(m_error); }
    operator xcb_generic_error_t**() { return &m_error; }

private:
    xcb_generic_error_t* m_error = nullptr;
};

// A request without a reply whose refusal does not matter (freeing a pixmap of a window that
// went away): sent checked and its error dropped when it comes, not queued as an event.
inline void xcbDropError(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    xcb_discard_reply(c, cookie.sequence);
}

// Where a window is: its inside in root coordinates, its border, whether it is viewable and its
// depth (32: its pixels carry alpha, which a compositing manager blends).
struct WindowPlacement {
    struct Request {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
    };

    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int border = 0;
    bool viewable = false;
    int depth = 24;

    static Request ask(const X11Connection& c, uint32_t window)
    {
        return { xcb_get_window_attributes(c.raw(), window), xcb_get_geometry(c.raw(), window),
            xcb_translate_coordinates(c.raw(), window, c.root(), 0, 0) };
    }

    // Takes all three replies; none when the window is gone.
    static std::optional<WindowPlacement> read(const X11Connection& c, const Request& q)
    {
        XcbReply<xcb_get_window_attributes_reply_t> attr(
            xcb_get_window_attributes_reply(c.raw(), q.attributes, XcbDroppedError()));
        XcbReply<xcb_get_geometry_reply_t> geo(
            xcb_get_geometry_reply(c.raw(), q.geometry, XcbDroppedError()));
        XcbReply<xcb_translate_coordinates_reply_t> trans(
            xcb_translate_coordinates_reply(c.raw(), q.position, XcbDroppedError()));
        if (!attr || !geo || !trans)
            return std::nullopt;
        return WindowPlacement { trans->dst_x, trans->dst_y, geo->width, geo->height,
            geo->border_width, attr->map_state == XCB_MAP_STATE_VIEWABLE, geo->depth };
    }
};

} // namespace qv::platform

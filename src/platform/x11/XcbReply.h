#pragma once
// Internal to the X11 library (its .cpp files; its users see plain ids): an XCB reply owner, and
// a window's placement asked in one go, so that a caller can send the requests of many windows
// before it reads the first reply. Thread: the connection's.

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

// Where a window is: its inside in root coordinates, its border and whether it is viewable.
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

    static Request ask(const X11Connection& c, uint32_t window)
    {
        return { xcb_get_window_attributes(c.raw(), window), xcb_get_geometry(c.raw(), window),
            xcb_translate_coordinates(c.raw(), window, c.root(), 0, 0) };
    }

    // Takes all three replies; none when the window is gone.
    static std::optional<WindowPlacement> read(const X11Connection& c, const Request& q)
    {
        XcbReply<xcb_get_window_attributes_reply_t> attr(
            xcb_get_window_attributes_reply(c.raw(), q.attributes, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geo(
            xcb_get_geometry_reply(c.raw(), q.geometry, nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> trans(
            xcb_translate_coordinates_reply(c.raw(), q.position, nullptr));
        if (!attr || !geo || !trans)
            return std::nullopt;
        return WindowPlacement { trans->dst_x, trans->dst_y, geo->width, geo->height,
            geo->border_width, attr->map_state == XCB_MAP_STATE_VIEWABLE };
    }
};

} // namespace qv::platform

#include "platform/x11/WindowInputRegion.h"

#include "platform/x11/ToolkitConnection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cmath>

namespace qv::platform {
namespace {

// The Shape extension's kind for the input region (ShapeInput).
constexpr uint8_t kShapeInput = 2;

// Whether the toolkit's connection may set shape regions: XFixes 2, which this connection
// asks for once (asking raises the version the server grants it, never lowers it).
bool regionsAvailable(xcb_connection_t* c)
{
    static const bool available = [c] {
        XcbReply<xcb_xfixes_query_version_reply_t> reply(xcb_xfixes_query_version_reply(
            c, xcb_xfixes_query_version(c, 5, 0), XcbDroppedError()));
        return reply && reply->major_version >= 2;
    }();
    return available;
}

} // namespace

bool setWindowInputRegion(uint32_t window, const std::vector<Rect>& rects)
{
    xcb_connection_t* c = toolkitConnection();
    if (!c || !regionsAvailable(c))
        return false;
    std::vector<xcb_rectangle_t> pixels;
    pixels.reserve(rects.size());
    for (const Rect& r : rects)
        pixels.push_back({ static_cast<int16_t>(std::lround(r.x)),
            static_cast<int16_t>(std::lround(r.y)), static_cast<uint16_t>(std::lround(r.width)),
            static_cast<uint16_t>(std::lround(r.height)) });
    const xcb_xfixes_region_t region = xcb_generate_id(c);
    xcb_xfixes_create_region(c, region, static_cast<uint32_t>(pixels.size()), pixels.data());
    xcb_xfixes_set_window_shape_region(c, window, kShapeInput, 0, 0, region);
    xcb_xfixes_destroy_region(c, region);
    xcb_flush(c);
    return true;
}

} // namespace qv::platform

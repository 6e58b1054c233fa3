/*
 * Reads the pointer's picture from the X server and blends it into a frame in plain software.
 * fetch copies the pixels out of the server's reply, so drawInto works from that copy alone and
 * needs no connection. Both share one rule: argb holds exactly width * height words, row after
 * row, and an image without pixels is not returned.
 */
#include "platform/x11/CursorImage.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/XcbReply.h"

#include <xcb/xfixes.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qv::platform {

std::optional<CursorImage> CursorImage::fetch(X11Connection& connection)
{
    if (!connection.hasXFixes())
        return std::nullopt;
    auto cookie = xcb_xfixes_get_cursor_image(connection.raw());
    auto* reply = xcb_xfixes_get_cursor_image_reply(connection.raw(), cookie, XcbDroppedError());
    if (!reply)
        return std::nullopt;
    CursorImage image;
    image.x = reply->x;
    image.y = reply->y;
    image.xhot = reply->xhot;
    image.yhot = reply->yhot;
    image.width = reply->width;
    image.height = reply->height;
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
    int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply);
    // A reply with fewer words than its stated size leaves argb empty, so it ends as no image
    // below; drawInto indexes argb by width and height without a further check.
    if (count >= image.width * image.height)
        image.argb.assign(pixels, pixels + image.width * image.height);
    std::free(reply);
    if (image.argb.empty())
        return std::nullopt;
    return image;
}

void CursorImage::drawInto(PixelBuffer& frame, double originX, double originY, double scale) const
{
    if (argb.empty() || scale <= 0)
        return;
    // The hot spot, not the image's corner, sits at the pointer position: x 100, xhot 4, originX
    // 50 and scale 2 give left 92.
    const double left = (x - xhot - originX) * scale;
    const double top = (y - yhot - originY) * scale;
    // At least one pixel, so a small scale never makes the pointer vanish.
    const int outW = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int outH = std::max(1, static_cast<int>(std::lround(height * scale)));
    const int x0 = static_cast<int>(std::floor(left)), y0 = static_cast<int>(std::floor(top));
    for (int dy = 0; dy < outH; ++dy) {
        int fy = y0 + dy;
        if (fy < 0 || fy >= frame.height())
            continue;
        // Nearest source row: at scale 2, dy 5 reads row 2. The min guards the last row, as
        // rounding outH up can step past it.
        int sy = std::min(height - 1, static_cast<int>(dy / scale));
        uint8_t* row = frame.row(fy);
        for (int dx = 0; dx < outW; ++dx) {
            int fx = x0 + dx;
            if (fx < 0 || fx >= frame.width())
                continue;
            int sx = std::min(width - 1, static_cast<int>(dx / scale));
            uint32_t p = argb[static_cast<size_t>(sy) * width + sx];
            uint32_t a = p >> 24;
            if (a == 0)
                continue;
            uint8_t* d = row + fx * 4;
            const uint32_t inv = 255 - a;
            // The colour is already multiplied by its alpha, so only the frame's byte is scaled:
            // source 100 with alpha 128 over 200 gives 100 + 200 * 127 / 255 = 199.
            d[0] = static_cast<uint8_t>(std::min<uint32_t>(255, (p & 0xFF) + d[0] * inv / 255));
            d[1] = static_cast<uint8_t>(
                std::min<uint32_t>(255, ((p >> 8) & 0xFF) + d[1] * inv / 255));
            d[2] = static_cast<uint8_t>(
                std::min<uint32_t>(255, ((p >> 16) & 0xFF) + d[2] * inv / 255));
            d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, a + d[3] * inv / 255));
        }
    }
}

} // namespace qv::platform

#pragma once
// The pointer's current image and position (XFixes), drawn into captured frames when the
// stream's settings ask for the cursor. Capture thread.

#include "platform/core/PixelBuffer.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qv::platform {

class X11Connection;

struct CursorImage {
    int x = 0, y = 0; // pointer position, root coordinates
    int xhot = 0, yhot = 0; // hot spot inside the image
    int width = 0, height = 0;
    std::vector<uint32_t> argb; // premultiplied ARGB, one word per pixel

    // None when XFixes is missing or the server gives no image.
    static std::optional<CursorImage> fetch(X11Connection& connection);
    // Blends the image over `frame`, whose top-left pixel lies at (originX, originY) in root
    // coordinates, scaled by `scale` (frame pixels per root pixel).
    void drawInto(PixelBuffer& frame, double originX, double originY, double scale = 1.0) const;
};

} // namespace qv::platform

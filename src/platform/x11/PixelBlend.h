#pragma once
// Puts rows of 32-bit pixels read from the X server into a BGRA frame, as the screen shows them:
// copied opaque (depth-24 pictures leave the alpha byte undefined), or blended over what the
// frame holds, as a compositing manager blends a translucent window over what lies beneath it.
// Both take four to sixteen pixels a step where SSE2 is there (every x86-64), so a full-screen
// translucent window costs about what an opaque one does. Plain functions; any thread.

#include "platform/core/PixelBuffer.h"

#include <cstdint>

namespace qv::platform {

void copyOpaque(const uint8_t* src, int srcStride, int w, int h, PixelBuffer& dst, int dx, int dy);

// `src` is premultiplied ARGB where `srcHasAlpha` (a 32-bit window), else opaque whatever its
// alpha byte holds; the whole window is further faded by `opacity` (255: not at all), as a
// window's _NET_WM_WINDOW_OPACITY fades it.
void blendOver(const uint8_t* src, int srcStride, int w, int h, PixelBuffer& dst, int dx, int dy,
    bool srcHasAlpha = true, uint8_t opacity = 255);

} // namespace qv::platform

#pragma once
// Puts rows of 32-bit pixels read from the X server into a BGRA frame, as the screen shows them:
// copied opaque (depth-24 pictures leave the alpha byte undefined), or blended over what the
// frame holds, as a compositing manager blends a translucent window over what lies beneath it.
// Both take four to sixteen pixels a step where SSE2 is there (every x86-64), the blend eight a
// lane with AVX2 where the processor has it, so a full-screen translucent window costs about twice
// what an opaque one does. Plain functions; any thread.

#include "platform/core/PixelBuffer.h"

#include <cstdint>

namespace qv::platform {

void copyOpaque(const uint8_t* src, int srcStride, int w, int h, PixelBuffer& dst, int dx, int dy);

// `src` is premultiplied ARGB where `srcHasAlpha` (a 32-bit window), else opaque whatever its
// alpha byte holds; the whole window is further faded by `opacity` (255: not at all), as a
// window's _NET_WM_WINDOW_OPACITY fades it.
void blendOver(const uint8_t* src, int srcStride, int w, int h, PixelBuffer& dst, int dx, int dy,
    bool srcHasAlpha = true, uint8_t opacity = 255);

// The instructions a blend may use, narrowest first; every one gives the same bytes. blendOver
// uses the widest the processor has; the others are there so each can be checked on any machine.
enum class BlendInstructions { Plain, Sse2, Avx2 };
BlendInstructions widestBlendInstructions();
void blendOverUsing(BlendInstructions instructions, const uint8_t* src, int srcStride, int w, int h,
    PixelBuffer& dst, int dx, int dy, bool srcHasAlpha, uint8_t opacity);

} // namespace qv::platform

#pragma once
// Internal to the platform layer: the quarter turn a movie's video track asks for when shown
// (its display matrix, else the older "rotate" tag), and its decoded pictures turned by it, so
// that a movie filmed on its side stands upright wherever its pictures go. A flip in the matrix
// and an angle that is no quarter turn are not followed, as players commonly do.
// Thread: any.

#include "platform/ffmpeg/FFmpegHandles.h"

#include <cstdint>
#include <utility>

namespace qv::platform {

class DisplayRotation {
public:
    DisplayRotation() = default;
    // Turned clockwise by `quarterTurns` quarters of a turn (any whole number).
    static DisplayRotation clockwise(int quarterTurns);
    // The turn that shows `stream` upright; none for a stream that asks for none.
    static DisplayRotation of(const AVStream* stream);

    int clockwiseQuarterTurns() const { return m_turns; }
    bool isNone() const { return m_turns == 0; }
    // A quarter turn either way: width and height trade places.
    bool swapsSides() const { return m_turns % 2 != 0; }
    // `width` × `height` as shown.
    std::pair<int, int> shownSize(int width, int height) const;

    // Copies a plane of `width` × `height` pixels of `bytesPerPixel` bytes, turned, into
    // `target`, whose size is the shown size.
    void turnPlane(const uint8_t* source, int sourceStride, int width, int height,
        int bytesPerPixel, uint8_t* target, int targetStride) const;
    // A new frame with `frame`'s pictures turned and its properties; a format whose pixels
    // cannot be moved one by one (chroma halved one way only, bit streams) is first converted
    // to full-resolution chroma (or BGRA for RGB). Null when that fails or memory runs out.
    ff::FramePtr turned(const AVFrame& frame) const;

private:
    int m_turns = 0;
};

} // namespace qv::platform

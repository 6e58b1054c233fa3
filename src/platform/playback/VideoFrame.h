#pragma once
// A picture a player has shown: BGRA pixels (alpha 255) and its time on the item's timeline.
// Immutable once made: any thread may read it, and the painter keeps it as long as it needs.

#include "platform/core/MediaTime.h"
#include "platform/core/PixelBuffer.h"

#include <QImage>

#include <memory>

namespace qv::platform {

struct VideoFrame {
    std::shared_ptr<const PixelBuffer> pixels;
    MediaTime time;

    int width() const { return pixels ? pixels->width() : 0; }
    int height() const { return pixels ? pixels->height() : 0; }
    // The pixels as a QImage (ARGB32, which is BGRA in memory) sharing this frame's memory.
    QImage image() const;
};

} // namespace qv::platform

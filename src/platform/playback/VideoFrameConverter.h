#pragma once
// Internal to the platform layer: turns decoded pictures into BGRA pixel buffers with
// libswscale, reading each picture's own colour matrix and range (our recordings are BT.709 in
// limited range; libswscale alone would assume BT.601), turned upright as the movie's track asks
// and scaled down to fit a maximum size when one is set. Buffers come from a pool per size.
// Thread: one converter per thread.

#include "platform/core/PixelBuffer.h"
#include "platform/core/PixelBufferPool.h"
#include "platform/ffmpeg/DisplayRotation.h"
#include "platform/ffmpeg/FFmpegHandles.h"

#include <memory>
#include <utility>

namespace qv::platform {

class VideoFrameConverter {
public:
    // Null when libswscale cannot convert the picture's format.
    PixelBufferRef convert(const AVFrame* frame);
    // Pictures larger than this are scaled down to fit it, keeping their proportions; zero for
    // either side: full size.
    void setMaximumSize(int width, int height);
    // Pictures are turned by this (the maximum size is of the turned picture).
    void setRotation(DisplayRotation rotation) { m_rotation = rotation; }

    // `width` × `height` scaled down to fit within the maximum (even sides, at least 2), or as it
    // is when it fits already or no maximum is given.
    static std::pair<int, int> fittedSize(int width, int height, int maxWidth, int maxHeight);

    // libswscale's coefficient table for a stream's colour matrix (BT.601 when untagged).
    static int swsColorspace(AVColorSpace space);
    // True when the picture uses the full 0...255 range.
    static bool isFullRange(const AVFrame* frame);

private:
    ff::SwsPtr m_sws;
    int m_width = 0, m_height = 0, m_format = -1, m_colorspace = -1;
    int m_maxWidth = 0, m_maxHeight = 0;
    int m_outWidth = 0, m_outHeight = 0;
    bool m_fullRange = false;
    std::unique_ptr<PixelBufferPool> m_pool;
    DisplayRotation m_rotation;
    std::unique_ptr<PixelBuffer> m_unturned; // the scaled picture before its turn
};

} // namespace qv::platform

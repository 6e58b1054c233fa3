#pragma once
// Scales a region of a BGRA PixelBuffer into a BGRA buffer of the scaler's size (the live zoom)
// with FrameConverter, behind plain types: the layers above see no FFmpeg.
//
// Threads: one caller at a time; the converter's band workers run only inside scaleInto().

#include "platform/core/PixelBuffer.h"

#include <memory>

namespace qv::platform {

class FrameConverter;

class PixelBufferScaler {
public:
    PixelBufferScaler(int width, int height);
    ~PixelBufferScaler();
    PixelBufferScaler(const PixelBufferScaler&) = delete;
    PixelBufferScaler& operator=(const PixelBufferScaler&) = delete;

    // Scales the whole-pixel region (x, y from the top left) of `source` into `target`, a
    // buffer of the scaler's size. The region is clamped to the source. Throws
    // AssetWriterError (encoderFailed).
    void scaleInto(const PixelBuffer& source, int x, int y, int regionWidth, int regionHeight,
        PixelBuffer& target);

private:
    std::unique_ptr<FrameConverter> m_converter;
};

} // namespace qv::platform

#pragma once
// Converts BGRA PixelBuffers into an encoder's YUV frames with the BT.709 matrix into limited
// range, or scales a region of one into another BGRA buffer (the live zoom); a source of another
// size is scaled to the target. In 4:2:0 each chroma sample is the average of its 2×2 pixels, not
// one of them: point-sampled chroma fringes 1-px coloured detail such as text. Large pictures are
// cut into horizontal bands converted at once on libswscale's own worker threads; each band gives
// exactly the rows one pass would.
//
// Threads: one caller at a time (the movie writer's thread); the band workers belong to the
// converter and only run inside convert().

#include "platform/core/PixelBuffer.h"
#include "platform/ffmpeg/FFmpegHandles.h"

namespace qv::platform {

class FrameConverter {
public:
    // threadCount 0 picks one from the picture's size and the machine's cores.
    FrameConverter(int width, int height, AVPixelFormat format, int threadCount = 0);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int threadCount() const { return m_threadCount; }

    // Converts into the converter's frame and returns it; it stays valid until the next call.
    // That frame's memory is reused unless someone else (an encoder) still holds a reference.
    // Throws AssetWriterError (encoderFailed).
    AVFrame* convert(const PixelBuffer& source);

    // Scales the whole-pixel region (x, y from the top left) of `source` into `target`, a
    // buffer of the converter's size; the converter's format must be AV_PIX_FMT_BGRA. The
    // region is clamped to the source. Throws AssetWriterError (encoderFailed).
    void scaleInto(const PixelBuffer& source, int x, int y, int regionWidth, int regionHeight,
        PixelBuffer& target);

    static int defaultThreadCount(int width, int height);

private:
    void prepareContext(int sourceWidth, int sourceHeight);
    void prepareFrame();

    int m_width = 0;
    int m_height = 0;
    AVPixelFormat m_format = AV_PIX_FMT_NONE;
    int m_threadCount = 1;
    ff::SwsPtr m_sws;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    ff::FramePtr m_frame;
};

} // namespace qv::platform

/*
 * Runs libswscale on borrowed pixel memory, with one cached context shared by convert() and
 * scaleInto(). The context is rebuilt when the input size changes, so prepareContext() has to run
 * before each scale call. convert() writes into m_frame, which prepareFrame() replaces while an
 * encoder still holds it; scaleInto() writes straight into the caller's buffer and leaves m_frame
 * alone. Failures reported by FFmpeg are thrown as AssetWriterError.
 */
#include "platform/writer/FrameConverter.h"

#include "platform/writer/AssetWriterError.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <thread>

namespace qv::platform {

namespace {

// About half a 1080p picture per band: a 4K frame converts in a few milliseconds on eight
// cores, a small one stays on the calling thread.
constexpr int64_t kPixelsPerThread = 1 << 20;
constexpr int kMaxThreads = 8;

AssetWriterError converterError(const std::string& what, int code)
{
    return AssetWriterError(
        AssetWriterError::Code::encoderFailed, what + ": " + ff::errorText(code));
}

} // namespace

// Rounds up to one thread per started 2^20 pixels, then caps at the core count and kMaxThreads.
// 1280×720 (921,600 pixels) gives 1, 1920×1080 (2,073,600) gives 2 and 3840×2160 (8,294,400) gives
// 8 if there are as many cores. The product is taken in 64 bits so that large sizes don't overflow
// int.
int FrameConverter::defaultThreadCount(int width, int height)
{
    const int64_t pixels = static_cast<int64_t>(std::max(width, 1)) * std::max(height, 1);
    // hardware_concurrency() may return 0 when the count is unknown; without the floor of 1 the
    // clamp below would get an upper bound under its lower one.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const auto wanted = static_cast<int>((pixels + kPixelsPerThread - 1) / kPixelsPerThread);
    return std::clamp(wanted, 1, std::min(cores, kMaxThreads));
}

FrameConverter::FrameConverter(int width, int height, AVPixelFormat format, int threadCount)
    : m_width(width)
    , m_height(height)
    , m_format(format)
    , m_threadCount(threadCount > 0 ? threadCount : defaultThreadCount(width, height))
{
}

// The source size alone is the cache key, since target size, format and thread count are fixed at
// construction. The old context is dropped first and the new one stored only once fully set up, so
// after a throw m_sws is null and the next call builds it again instead of using a half-configured
// one.
void FrameConverter::prepareContext(int sourceWidth, int sourceHeight)
{
    if (m_sws && sourceWidth == m_sourceWidth && sourceHeight == m_sourceHeight)
        return;
    m_sws.reset();
    // Same size: an exact 2×2 average for 4:2:0 chroma (area filter over full-width chroma
    // input, which is also the faster input path). Another size (a window resized while
    // recording): bicubic.
    const bool sameSize = sourceWidth == m_width && sourceHeight == m_height;
    const int flags = sameSize ? SWS_AREA | SWS_FULL_CHR_H_INP : SWS_BICUBIC;
    ff::SwsPtr sws(sws_alloc_context());
    if (!sws)
        throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
    SwsContext* s = sws.get();
    // These options have to be set before sws_init_context(), which builds the scaler and its
    // threads from them. The chain stops at the first one refused.
    const bool set = av_opt_set_int(s, "srcw", sourceWidth, 0) >= 0
        && av_opt_set_int(s, "srch", sourceHeight, 0) >= 0
        && av_opt_set_int(s, "src_format", AV_PIX_FMT_BGRA, 0) >= 0
        && av_opt_set_int(s, "dstw", m_width, 0) >= 0 && av_opt_set_int(s, "dsth", m_height, 0) >= 0
        && av_opt_set_int(s, "dst_format", m_format, 0) >= 0
        && av_opt_set_int(s, "sws_flags", flags, 0) >= 0
        && av_opt_set_int(s, "threads", m_threadCount, 0) >= 0;
    if (!set || sws_init_context(s, nullptr, nullptr) < 0)
        throw AssetWriterError(
            AssetWriterError::Code::encoderFailed, "Cannot convert frames of this size");
    // BGRA to BGRA needs no YUV matrix. In the call below, brightness 0 and 1 << 16 (1.0 in 16.16
    // fixed point) for contrast and saturation leave the picture unadjusted.
    if (m_format != AV_PIX_FMT_BGRA) {
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Source: full-range RGB; destination: BT.709, limited range. The threaded context
        // hands this on to each band's context.
        sws_setColorspaceDetails(s, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    m_sws = std::move(sws);
    m_sourceWidth = sourceWidth;
    m_sourceHeight = sourceHeight;
}

void FrameConverter::prepareFrame()
{
    // An encoder that keeps the frame it was sent (hardware upload aside, frame-threaded or
    // delaying encoders) still reads it: give the next picture memory of its own.
    if (m_frame && m_frame->buf[0] && av_frame_is_writable(m_frame.get()))
        return;
    ff::FramePtr frame(av_frame_alloc());
    if (!frame)
        throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
    frame->format = m_format;
    frame->width = m_width;
    frame->height = m_height;
    const int rc = av_frame_get_buffer(frame.get(), 0);
    if (rc < 0)
        throw converterError("Cannot allocate a frame", rc);
    // These tags describe what the matrix and range set in prepareContext() produce. Change both
    // together, or the picture will be decoded with the wrong colours.
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    m_frame = std::move(frame);
}

AVFrame* FrameConverter::convert(const PixelBuffer& source)
{
    prepareContext(source.width(), source.height());
    prepareFrame();

    ff::FramePtr input(av_frame_alloc());
    if (!input)
        throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
    input->format = AV_PIX_FMT_BGRA;
    input->width = source.width();
    input->height = source.height();
    // AVFrame has no const data pointer, hence the cast; the buffer made below is flagged
    // read-only.
    input->data[0] = const_cast<uint8_t*>(source.data());
    input->linesize[0] = source.stride();
    // Refcounted so libswscale takes a reference rather than copying the picture; the
    // references end inside this call.
    input->buf[0] = ff::lentBuffer(input->data[0], source.byteCount(), AV_BUFFER_FLAG_READONLY);
    if (!input->buf[0])
        throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");

    const int rc = sws_scale_frame(m_sws.get(), m_frame.get(), input.get());
    if (rc < 0)
        throw converterError("Cannot convert a frame", rc);
    return m_frame.get();
}

void FrameConverter::scaleInto(
    const PixelBuffer& source, int x, int y, int regionWidth, int regionHeight, PixelBuffer& target)
{
    // An empty source has to stop here, because the clamps below need a width and height of at
    // least 1.
    if (m_format != AV_PIX_FMT_BGRA || target.width() != m_width || target.height() != m_height
        || source.isEmpty())
        throw AssetWriterError(
            AssetWriterError::Code::encoderFailed, "Cannot scale into this buffer");
    // The size is clamped before the origin so that the origin's upper bound can't go negative. A
    // region that runs over the edge is moved, not cut: with a 1920-pixel-wide source, x 1800 and
    // width 400 become x 1520 and width 400.
    regionWidth = std::clamp(regionWidth, 1, source.width());
    regionHeight = std::clamp(regionHeight, 1, source.height());
    x = std::clamp(x, 0, source.width() - regionWidth);
    y = std::clamp(y, 0, source.height() - regionHeight);
    // The region's size is the cache key here, so panning at a constant zoom reuses the context,
    // while each change of zoom builds a new one.
    prepareContext(regionWidth, regionHeight);

    ff::FramePtr input(av_frame_alloc());
    ff::FramePtr output(av_frame_alloc());
    if (!input || !output)
        throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
    input->format = AV_PIX_FMT_BGRA;
    input->width = regionWidth;
    input->height = regionHeight;
    // Starts at the region's first pixel, 4 bytes per BGRA pixel: x = 10 lies 40 bytes into the
    // row. The line size stays the whole source's stride, so each step down lands on the same
    // column.
    input->data[0] = const_cast<uint8_t*>(source.row(y)) + static_cast<size_t>(x) * 4;
    input->linesize[0] = source.stride();
    input->buf[0] = ff::lentBuffer(
        const_cast<uint8_t*>(source.data()), source.byteCount(), AV_BUFFER_FLAG_READONLY);
    output->format = AV_PIX_FMT_BGRA;
    output->width = m_width;
    output->height = m_height;
    output->data[0] = target.data();
    output->linesize[0] = target.stride();
    // With a buffer already attached, sws_scale_frame() writes into the target's memory; without
    // one it would allocate its own and the target would stay untouched.
    output->buf[0] = ff::lentBuffer(target.data(), target.byteCount());
    if (!input->buf[0] || !output->buf[0])
        throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
    const int rc = sws_scale_frame(m_sws.get(), output.get(), input.get());
    if (rc < 0)
        throw converterError("Cannot scale a frame", rc);
}

} // namespace qv::platform

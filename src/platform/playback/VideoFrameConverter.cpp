/*
 * Makes an upright BGRA picture from a decoded one: libswscale converts the colours and scales,
 * then the rotation turns the result if it has to. The libswscale context is kept from call to
 * call, and the members beside it record what it was built for, so pictures of one kind reuse it.
 * The context, the pool and the buffer for the unturned picture are shared by successive calls
 * without a lock.
 */
#include "platform/playback/VideoFrameConverter.h"

#include <algorithm>

extern "C" {
#include <libavutil/opt.h>
}

namespace qv::platform {

namespace {
constexpr int kThreads = 4;
}

int VideoFrameConverter::swsColorspace(AVColorSpace space)
{
    switch (space) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    // Takes in every other tag as well as a missing one.
    default:
        return SWS_CS_ITU601;
    }
}

bool VideoFrameConverter::isFullRange(const AVFrame* frame)
{
    // These formats mean full range by themselves, whatever the frame's tag says. For the rest the
    // tag decides, and an untagged picture counts as limited.
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
        return true;
    default:
        return frame->color_range == AVCOL_RANGE_JPEG;
    }
}

std::pair<int, int> VideoFrameConverter::fittedSize(
    int width, int height, int maxWidth, int maxHeight)
{
    if (maxWidth <= 0 || maxHeight <= 0 || width <= 0 || height <= 0
        || (width <= maxWidth && height <= maxHeight))
        return { width, height };
    // The smaller ratio makes both sides fit. 1000 × 750 into 500 × 500 gives 0.5 and 0.667, so
    // 500 × 375, and rounding down to even sides makes it 500 × 374. A picture that fits already
    // has returned above, odd sides included.
    const double scale = std::min(double(maxWidth) / width, double(maxHeight) / height);
    auto even = [](double side) { return std::max(2, int(side / 2) * 2); };
    return { even(width * scale), even(height * scale) };
}

void VideoFrameConverter::setMaximumSize(int width, int height)
{
    // A negative side becomes 0, which means no maximum. The next convert() compares the resulting
    // size with the recorded one and rebuilds the context if it differs.
    m_maxWidth = std::max(0, width);
    m_maxHeight = std::max(0, height);
}

PixelBufferRef VideoFrameConverter::convert(const AVFrame* frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return nullptr;
    const int colorspace = swsColorspace(frame->colorspace);
    const bool fullRange = isFullRange(frame);
    // The maximum applies to the upright picture, so the sides are swapped for a quarter turn,
    // fitted, then swapped back. 1920 × 1080 with a maximum of 540 × 960 is shown as 1080 × 1920
    // and fitted to 540 × 960, and libswscale makes 960 × 540.
    const auto [shownWidth, shownHeight] = m_rotation.shownSize(frame->width, frame->height);
    const auto [fittedWidth, fittedHeight]
        = fittedSize(shownWidth, shownHeight, m_maxWidth, m_maxHeight);
    // libswscale's picture, before the turn.
    const auto [outWidth, outHeight] = m_rotation.shownSize(fittedWidth, fittedHeight);
    if (!m_sws || frame->width != m_width || frame->height != m_height || frame->format != m_format
        || colorspace != m_colorspace || fullRange != m_fullRange || outWidth != m_outWidth
        || outHeight != m_outHeight) {
        // Accurate rounding with full chroma interpolation reads flat colours back exactly; the
        // plain fast path is off by two. Slice threads keep a 1080p picture within a few ms.
        m_sws.reset(sws_alloc_context());
        if (!m_sws)
            return nullptr;
        SwsContext* sws = m_sws.get();
        av_opt_set_int(sws, "srcw", frame->width, 0);
        av_opt_set_int(sws, "srch", frame->height, 0);
        av_opt_set_int(sws, "src_format", frame->format, 0);
        av_opt_set_int(sws, "dstw", outWidth, 0);
        av_opt_set_int(sws, "dsth", outHeight, 0);
        av_opt_set_int(sws, "dst_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(sws, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, 0);
        av_opt_set_int(sws, "threads", kThreads, 0);
        if (sws_init_context(sws, nullptr, nullptr) < 0) {
            // A context that failed to initialise must not stay, or the next picture of the
            // recorded kind would use it. Without one, the next call tries again.
            m_sws.reset();
            return nullptr;
        }
        const int* coefficients = sws_getCoefficients(colorspace);
        const int* rgb = sws_getCoefficients(SWS_CS_DEFAULT);
        // The source range follows the picture, while the RGB side is full range. The last three
        // values leave the picture unadjusted: brightness 0, and contrast and saturation 1.0 in
        // 16.16 fixed point.
        sws_setColorspaceDetails(
            m_sws.get(), coefficients, fullRange ? 1 : 0, rgb, 1, 0, 1 << 16, 1 << 16);
        // Pool buffers have the size after the turn. A new format or colour matrix alone rebuilds
        // the context but keeps the pool.
        if (!m_pool || m_pool->width() != fittedWidth || m_pool->height() != fittedHeight)
            m_pool = std::make_unique<PixelBufferPool>(fittedWidth, fittedHeight, 4);
        m_outWidth = outWidth;
        m_outHeight = outHeight;
        m_width = frame->width;
        m_height = frame->height;
        m_format = frame->format;
        m_colorspace = colorspace;
        m_fullRange = fullRange;
    }
    PixelBufferRef out = m_pool->acquire();
    PixelBuffer* scaled = out.get();
    // A picture to be turned is first scaled into a buffer of its own, reused while the size
    // stays; otherwise libswscale writes straight into the result.
    if (!m_rotation.isNone()) {
        if (!m_unturned || m_unturned->width() != outWidth || m_unturned->height() != outHeight)
            m_unturned = std::make_unique<PixelBuffer>(outWidth, outHeight);
        scaled = m_unturned.get();
    }
    // Only the frame call spreads the picture over the slice threads; plain sws_scale keeps
    // to one.
    ff::FramePtr target(av_frame_alloc());
    if (!target)
        return nullptr;
    target->format = AV_PIX_FMT_BGRA;
    target->width = outWidth;
    target->height = outHeight;
    target->data[0] = scaled->data();
    target->linesize[0] = scaled->stride();
    // Refcounted so libswscale writes into the buffer rather than into a copy of it.
    target->buf[0] = ff::lentBuffer(scaled->data(), scaled->byteCount());
    if (!target->buf[0] || sws_scale_frame(m_sws.get(), target.get(), frame) < 0)
        return nullptr;
    // The sizes passed are those before the turn, at 4 bytes a pixel; the result has its own
    // stride, as its width may differ.
    if (scaled != out.get())
        m_rotation.turnPlane(
            scaled->data(), scaled->stride(), outWidth, outHeight, 4, out->data(), out->stride());
    return out;
}

} // namespace qv::platform

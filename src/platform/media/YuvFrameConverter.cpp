/*
 * Converts pictures between YUV and BGRA with libswscale, in both directions. toBgra() cuts a
 * rectangle out of a decoded frame and scales it into the caller's buffer; convert() turns a BGRA
 * image into a newly allocated 4:2:0 frame. Each direction keeps its own scaler and rebuilds it
 * when sizes or formats change, so repeated calls with the same shape are cheap. These scalers are
 * changed without a lock, so a converter must not be used by two threads at once.
 */
#include "platform/media/YuvFrameConverter.h"

#include "platform/ffmpeg/FFmpegHandles.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <iterator>

namespace qv::platform {

YuvFrameConverter::YuvFrameConverter() = default;

YuvFrameConverter::~YuvFrameConverter()
{
    sws_freeContext(m_sws);
    sws_freeContext(m_back);
}

bool YuvFrameConverter::toBgra(const YuvFrame& source, int x, int y, int width, int height,
    std::uint8_t* bgra, int stride, int outWidth, int outHeight)
{
    const AVFrame* frame = source.frame();
    if (!frame || !bgra || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0)
        return false;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // Hardware frames hold surface handles instead of pixels in memory, so they can't be read
    // here.
    if (!descriptor || (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL))
        return false;
    // Crop on the chroma grid.
    const int stepX = 1 << descriptor->log2_chroma_w, stepY = 1 << descriptor->log2_chroma_h;
    // With 4:2:0, x = 5 moves to 4, where a chroma sample begins; otherwise colour and brightness
    // would be cut at different places.
    x = std::clamp(x / stepX * stepX, 0, frame->width - 1);
    y = std::clamp(y / stepY * stepY, 0, frame->height - 1);
    // A crop reaching past the edge is shortened: at x = 600 in a 640 wide frame, a width of 100
    // becomes 40. The output size stays as asked, so the smaller crop is stretched to fill it.
    width = std::clamp(width, 1, frame->width - x);
    height = std::clamp(height, 1, frame->height - y);
    // A frame tagged with another matrix, or with none, is read as BT.601.
    const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709
        : frame->colorspace == AVCOL_SPC_BT2020_NCL || frame->colorspace == AVCOL_SPC_BT2020_CL
        ? SWS_CS_BT2020
        : SWS_CS_ITU601;
    // The YUVJ formats are full range by definition, even when the frame's range is not tagged.
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P
        || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
    const int key[8] = { format, width, height, outWidth, outHeight, space, fullRange, 1 };
    // The key holds what the scaler was built from. It is stored after the setup succeeds, and a
    // failed setup leaves m_back null, so the next call tries again.
    if (!m_back || !std::equal(std::begin(key), std::end(key), std::begin(m_backKey))) {
        sws_freeContext(m_back);
        const bool same = width == outWidth && height == outHeight;
        m_back = sws_getContext(width, height, format, outWidth, outHeight, AV_PIX_FMT_BGRA,
            (same ? SWS_POINT : SWS_BILINEAR) | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!m_back)
            return false;
        // The input range follows the frame and the BGRA output is full range. Brightness 0 and 1
        // << 16, which is 1.0 in 16.16 fixed point, for contrast and saturation leave the picture
        // unadjusted.
        const int* coefficients = sws_getCoefficients(space);
        sws_setColorspaceDetails(
            m_back, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);
        std::copy(std::begin(key), std::end(key), std::begin(m_backKey));
    }
    // Bytes from one sample to the next in each plane. In NV12 the luma step is 1 and the
    // interleaved chroma step is 2, so x = 100 gives chroma sample 50, which starts 100 bytes into
    // the row.
    int planeStep[4] = {};
    for (int c = 0; c < descriptor->nb_components; ++c)
        planeStep[descriptor->comp[c].plane]
            = std::max(planeStep[descriptor->comp[c].plane], int(descriptor->comp[c].step));
    const uint8_t* planes[4] = {};
    for (int i = 0; i < 4 && frame->data[i]; ++i) {
        const bool chroma = (i == 1 || i == 2) && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB);
        const int px = chroma ? x >> descriptor->log2_chroma_w : x;
        const int py = chroma ? y >> descriptor->log2_chroma_h : y;
        planes[i] = frame->data[i] + py * frame->linesize[i] + px * planeStep[i];
    }
    uint8_t* out[1] = { bgra };
    const int outStrides[1] = { stride };
    // The plane pointers already start at the crop, so the slice begins at row 0. The caller's
    // buffer must hold outHeight rows of `stride` bytes.
    return sws_scale(m_back, planes, frame->linesize, 0, height, out, outStrides) > 0;
}

std::shared_ptr<const YuvFrame> YuvFrameConverter::convert(
    const std::uint8_t* bgra, int stride, int width, int height, int outWidth, int outHeight)
{
    // 4:2:0 halves the chroma in both directions, so odd sizes are rounded down: 1279 becomes
    // 1278. A size of 1 becomes 0 and is refused below.
    outWidth &= ~1;
    outHeight &= ~1;
    if (!bgra || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0)
        return nullptr;
    if (!m_sws || width != m_inWidth || height != m_inHeight || outWidth != m_outWidth
        || outHeight != m_outHeight) {
        sws_freeContext(m_sws);
        const bool sameSize = width == outWidth && height == outHeight;
        m_sws = sws_getContext(width, height, AV_PIX_FMT_BGRA, outWidth, outHeight,
            AV_PIX_FMT_YUV420P, sameSize ? SWS_POINT : SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_sws)
            return nullptr;
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Full-range RGB in, BT.709 limited range out, as the writer tags it.
        sws_setColorspaceDetails(m_sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        m_inWidth = width;
        m_inHeight = height;
        m_outWidth = outWidth;
        m_outHeight = outHeight;
    }
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    // Adopted before the buffer exists, so a failed allocation below also frees the frame. The raw
    // pointer is still used to fill it in.
    auto result = YuvFrame::adopt(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = outWidth;
    frame->height = outHeight;
    // Needs the format and size set above. Each call gets its own buffer, so earlier results are
    // not overwritten.
    if (av_frame_get_buffer(frame, 0) < 0)
        return nullptr;
    const uint8_t* planes[1] = { bgra };
    const int strides[1] = { stride };
    sws_scale(m_sws, planes, strides, 0, height, frame->data, frame->linesize);
    // These tags describe the conversion just done; toBgra() picks its matrix and range from them.
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    return result;
}

} // namespace qv::platform

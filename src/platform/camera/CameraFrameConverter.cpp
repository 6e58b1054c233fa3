/*
 * Converts one camera frame at a time to a BGRA buffer of the size fixed at construction. YUYV
 * bytes go straight to the scaler; MJPEG bytes are first copied into a packet and decoded, and the
 * decoded picture then goes to the same scaler. Scaler, decoder, packet and frame are kept from
 * call to call, so calls must not overlap. A frame that can't be converted gives nullptr.
 */
#include "platform/camera/CameraFrameConverter.h"

#include "platform/camera/CameraError.h"
#include "platform/camera/CameraLogging.h"
#include "platform/ffmpeg/FFmpegHandles.h"

#include <cstring>
#include <vector>

namespace qv::platform {

struct CameraFrameConverter::Impl {
    CameraPixelFormat format;
    int width;
    int height;
    PixelBufferPool pool;
    ff::CodecContextPtr decoder;
    ff::FramePtr decoded;
    ff::PacketPtr packet;
    ff::SwsPtr sws;
    AVPixelFormat swsFormat = AV_PIX_FMT_NONE;
    int swsWidth = 0;
    int swsHeight = 0;
    int warnings = 0;

    Impl(CameraPixelFormat f, int w, int h)
        : format(f)
        , width(w)
        , height(h)
        , pool(w, h, 6)
    {
    }

    SwsContext* scaler(AVPixelFormat src, int w, int h)
    {
        // Rebuilt only when the source format or size changes, for example when the JPEGs turn
        // from 4:2:2 to 4:2:0. The output size stays fixed, so a JPEG of another size is scaled to
        // fit.
        if (!sws || src != swsFormat || w != swsWidth || h != swsHeight) {
            // JPEG's full-range YUV under its plain name, with the range said explicitly.
            bool fullRange = false;
            AVPixelFormat plain = src;
            switch (src) {
            case AV_PIX_FMT_YUVJ420P:
                plain = AV_PIX_FMT_YUV420P;
                fullRange = true;
                break;
            case AV_PIX_FMT_YUVJ422P:
                plain = AV_PIX_FMT_YUV422P;
                fullRange = true;
                break;
            case AV_PIX_FMT_YUVJ444P:
                plain = AV_PIX_FMT_YUV444P;
                fullRange = true;
                break;
            case AV_PIX_FMT_YUVJ440P:
                plain = AV_PIX_FMT_YUV440P;
                fullRange = true;
                break;
            default:
                break;
            }
            sws.reset(sws_getContext(w, h, plain, width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                nullptr, nullptr, nullptr));
            if (sws) {
                const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
                // The destination is full-range whatever the source is. The last three values
                // leave the picture as it is: brightness 0, and contrast and saturation 1.0 in
                // 16.16 fixed point.
                sws_setColorspaceDetails(sws.get(), coefficients, fullRange ? 1 : 0, coefficients,
                    1, 0, 1 << 16, 1 << 16);
            }
            // Remembers the format as it was passed in, not the plain one: yuvj420p and yuv420p
            // share a layout but need different ranges, so a change between them must rebuild the
            // scaler.
            swsFormat = src;
            swsWidth = w;
            swsHeight = h;
        }
        return sws.get();
    }

    void warn(const char* what)
    {
        // Only the first five dropped frames are logged, so a camera that keeps sending bad ones
        // doesn't flood the log.
        if (warnings++ < 5)
            qCWarning(lcCamera) << "camera frame dropped:" << what;
    }
};

CameraFrameConverter::CameraFrameConverter(CameraPixelFormat format, int width, int height)
{
    if (format == CameraPixelFormat::unsupported || width <= 0 || height <= 0)
        throw CameraError(CameraError::Kind::failed, "Unsupported camera format");
    m_impl = std::make_unique<Impl>(format, width, height);
    if (format == CameraPixelFormat::mjpeg) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        if (!codec)
            throw CameraError(CameraError::Kind::failed, "No MJPEG decoder");
        m_impl->decoder.reset(avcodec_alloc_context3(codec));
        if (!m_impl->decoder || avcodec_open2(m_impl->decoder.get(), codec, nullptr) < 0)
            throw CameraError(CameraError::Kind::failed, "Cannot open the MJPEG decoder");
        m_impl->decoded.reset(av_frame_alloc());
        m_impl->packet.reset(av_packet_alloc());
    }
}

CameraFrameConverter::~CameraFrameConverter() = default;

PixelBufferRef CameraFrameConverter::convert(const uint8_t* data, size_t bytes, int stride)
{
    Impl& d = *m_impl;
    if (!data || bytes == 0) {
        d.warn("empty");
        return nullptr;
    }
    PixelBufferRef out = d.pool.acquire();
    uint8_t* dst[4] = { out->data(), nullptr, nullptr, nullptr };
    int dstStride[4] = { out->stride(), 0, 0, 0 };

    if (d.format == CameraPixelFormat::yuyv) {
        int lineBytes = stride > 0 ? stride : d.width * 2;
        // YUYV takes two bytes a pixel: 640x480 without padding needs 1280 bytes a line and 614400
        // in all. With less, the scaler would read past the end of the data.
        if (bytes < size_t(lineBytes) * size_t(d.height) || lineBytes < d.width * 2) {
            d.warn("short YUYV frame");
            return nullptr;
        }
        SwsContext* s = d.scaler(AV_PIX_FMT_YUYV422, d.width, d.height);
        if (!s)
            return nullptr;
        const uint8_t* src[4] = { data, nullptr, nullptr, nullptr };
        int srcStride[4] = { lineBytes, 0, 0, 0 };
        sws_scale(s, src, srcStride, 0, d.height, dst, dstStride);
        return out;
    }

    // MJPEG: the decoder wants padded input.
    if (av_new_packet(d.packet.get(), int(bytes)) < 0)
        return nullptr;
    std::memcpy(d.packet->data, data, bytes);
    int rc = avcodec_send_packet(d.decoder.get(), d.packet.get());
    // Released before the result is checked, so the packet is empty for the next call whether or
    // not the decoder took it.
    av_packet_unref(d.packet.get());
    if (rc < 0) {
        d.warn("MJPEG not accepted");
        return nullptr;
    }
    rc = avcodec_receive_frame(d.decoder.get(), d.decoded.get());
    if (rc < 0) {
        d.warn("MJPEG not decoded");
        return nullptr;
    }
    AVFrame* f = d.decoded.get();
    if (f->width <= 0 || f->height <= 0) {
        av_frame_unref(f);
        return nullptr;
    }
    // Uses the size and format the decoder found in the JPEG, which need not be those the camera
    // announced.
    SwsContext* s = d.scaler(static_cast<AVPixelFormat>(f->format), f->width, f->height);
    if (s)
        sws_scale(s, f->data, f->linesize, 0, f->height, dst, dstStride);
    av_frame_unref(f);
    return s ? out : nullptr;
}

} // namespace qv::platform

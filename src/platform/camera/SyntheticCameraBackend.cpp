/*
 * Provides a camera without hardware: a moving test picture, delivered at the rate of the chosen
 * format. For each frame the capture thread paints BGRA pixels, turns them into YUYV or JPEG
 * bytes, and passes those through CameraFrameConverter, so the conversion is exercised as well.
 * Encoder and converter are created in start() and then used by that thread alone. stop() sets a
 * flag under the mutex, wakes the thread and joins it.
 */
#include "platform/camera/SyntheticCameraBackend.h"

#include "platform/camera/CameraError.h"
#include "platform/camera/CameraFrameConverter.h"
#include "platform/core/HostClock.h"
#include "platform/ffmpeg/FFmpegHandles.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::platform {

namespace {

// Puts the first character in the lowest byte: 'Y', 'U', 'Y', 'V' gives 0x56595559. The cast to
// uint8_t keeps a negative char from spreading its sign into the higher bytes.
constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16
        | uint32_t(uint8_t(d)) << 24;
}

// Encodes the test picture the way a camera would send it.
class PictureEncoder {
public:
    // Sets up what frame() reuses for each picture, and throws CameraError when the scaler, the
    // frame's buffer or the encoder can't be had.
    PictureEncoder(CameraPixelFormat format, int width, int height)
        : m_format(format)
        , m_width(width)
        , m_height(height)
        , m_bgra(size_t(width) * height * 4)
    {
        // MJPEG carries full-range 4:2:2 (yuvj422p, laid out as yuv422p); YUYV limited range.
        bool jpeg = format == CameraPixelFormat::mjpeg;
        AVPixelFormat target = jpeg ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUYV422;
        m_sws.reset(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, target, SWS_POINT,
            nullptr, nullptr, nullptr));
        if (m_sws) {
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
            // The BGRA input is full-range. The output range matches what CameraFrameConverter
            // assumes for each format, so the colours survive the way there and back.
            sws_setColorspaceDetails(
                m_sws.get(), coefficients, 1, coefficients, jpeg ? 1 : 0, 0, 1 << 16, 1 << 16);
        }
        m_frame.reset(av_frame_alloc());
        // The encoder wants the full-range name, though the scaler was told yuv422p; both have the
        // same planes, so the data fits.
        m_frame->format = jpeg ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUYV422;
        m_frame->width = width;
        m_frame->height = height;
        if (!m_sws || av_frame_get_buffer(m_frame.get(), 0) < 0)
            throw CameraError(CameraError::Kind::failed, "Cannot set up the synthetic camera");
        if (format == CameraPixelFormat::mjpeg) {
            const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
            if (!codec)
                throw CameraError(CameraError::Kind::failed, "No MJPEG encoder");
            m_encoder.reset(avcodec_alloc_context3(codec));
            m_encoder->width = width;
            m_encoder->height = height;
            m_encoder->pix_fmt = AV_PIX_FMT_YUVJ422P;
            // Serves only the encoder, whose pts counts frames; the real pace is set by the
            // capture thread, also for a 60 fps format.
            m_encoder->time_base = AVRational { 1, 30 };
            m_encoder->flags |= AV_CODEC_FLAG_QSCALE;
            // With the QSCALE flag the encoder works at a fixed quantiser, here 2, instead of
            // aiming at a bit rate. The value is given in lambda units, hence the factor.
            m_encoder->global_quality = FF_QP2LAMBDA * 2;
            if (avcodec_open2(m_encoder.get(), codec, nullptr) < 0)
                throw CameraError(CameraError::Kind::failed, "Cannot open the MJPEG encoder");
            m_packet.reset(av_packet_alloc());
        }
    }

    // The device's bytes for frame n.
    const std::vector<uint8_t>& frame(int64_t n)
    {
        const int barWidth = std::max(2, m_width / 16);
        // The bar moves 8 pixels a frame and wraps at the width. At 320 pixels it is 20 wide,
        // starts at 312 in frame 39, where the edge cuts it off, and is back at 0 in frame 40.
        const int barX = int((n * 8) % m_width);
        for (int y = 0; y < m_height; ++y) {
            uint8_t* row = m_bgra.data() + size_t(y) * m_width * 4;
            for (int x = 0; x < m_width; ++x) {
                uint8_t* p = row + size_t(x) * 4;
                bool bar = x >= barX && x < barX + barWidth;
                if (bar) {
                    p[0] = p[1] = p[2] = 255;
                } else if (x < m_width / 2) {
                    p[0] = 0;
                    p[1] = 0;
                    p[2] = 255; // red
                } else {
                    p[0] = 255;
                    p[1] = 0;
                    p[2] = 0; // blue
                }
                p[3] = 255;
            }
        }
        const uint8_t* src[4] = { m_bgra.data(), nullptr, nullptr, nullptr };
        int srcStride[4] = { m_width * 4, 0, 0, 0 };
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame one of its own before it is overwritten.
        av_frame_make_writable(m_frame.get());
        sws_scale(m_sws.get(), src, srcStride, 0, m_height, m_frame->data, m_frame->linesize);
        // Cleared first, so a failed encode returns no bytes rather than the previous picture; the
        // converter answers empty input with nullptr.
        m_bytes.clear();
        if (m_format == CameraPixelFormat::yuyv) {
            for (int y = 0; y < m_height; ++y) {
                // The frame's lines may be padded. Copying just width * 2 bytes of each packs them
                // tightly, as the converter expects when it is given no stride.
                const uint8_t* line = m_frame->data[0] + size_t(y) * m_frame->linesize[0];
                m_bytes.insert(m_bytes.end(), line, line + m_width * 2);
            }
            return m_bytes;
        }
        m_frame->pts = n;
        if (avcodec_send_frame(m_encoder.get(), m_frame.get()) == 0
            && avcodec_receive_packet(m_encoder.get(), m_packet.get()) == 0) {
            m_bytes.assign(m_packet->data, m_packet->data + m_packet->size);
            av_packet_unref(m_packet.get());
        }
        return m_bytes;
    }

private:
    CameraPixelFormat m_format;
    int m_width;
    int m_height;
    std::vector<uint8_t> m_bgra;
    // frame() returns a reference to this, so its result holds only until the next call.
    std::vector<uint8_t> m_bytes;
    ff::SwsPtr m_sws;
    ff::FramePtr m_frame;
    ff::CodecContextPtr m_encoder;
    ff::PacketPtr m_packet;
};

class SyntheticCameraSource : public CameraSource {
public:
    explicit SyntheticCameraSource(const CameraFormat& format)
        : m_format(format)
    {
    }
    // The thread works on this object's members, so it must be joined before they are destroyed.
    ~SyntheticCameraSource() override { stop(); }

    const CameraFormat& format() const override { return m_format; }

    void start(FrameHandler frames, ErrorHandler, DropHandler drops) override
    {
        // A second start while running does nothing, and its handlers are not used. After stop()
        // the thread is no longer joinable, so the source can be started again.
        if (m_thread.joinable())
            return;
        // Built here so a bad format fails the start, not the thread.
        auto encoder = std::make_shared<PictureEncoder>(
            m_format.pixelFormat, m_format.width, m_format.height);
        auto converter = std::make_shared<CameraFrameConverter>(
            m_format.pixelFormat, m_format.width, m_format.height);
        // Without this reset, a start after a stop would end its thread at the first wait. No
        // thread is running yet, so no lock is needed.
        m_stopping = false;
        m_thread = std::thread([this, frames = std::move(frames), drops = std::move(drops), encoder,
                                   converter] {
            pthread_setname_np(pthread_self(), "qv-synthcam");
            const auto period = std::chrono::nanoseconds(int64_t(1e9 / m_format.frameRate));
            auto next = std::chrono::steady_clock::now();
            for (int64_t n = 0;; ++n) {
                {
                    std::unique_lock lock(m_mutex);
                    // Returns true when a stop was asked for and false when the slot's time has
                    // come. The first slot is the present moment, so the first frame comes without
                    // delay.
                    if (m_wake.wait_until(lock, next, [this] { return m_stopping; }))
                        return;
                }
                // Counts on from the last slot rather than from the present time, so the work done
                // for each frame doesn't add up to a drift.
                next += period;
                const auto& bytes = encoder->frame(n);
                MediaTime captured = HostClock::now();
                if (auto pixels = converter->convert(bytes.data(), bytes.size()); pixels && frames)
                    frames(SampleBuffer::video(std::move(pixels), captured,
                        MediaTime::fromSeconds(1.0 / m_format.frameRate)));
                // Like a camera whose buffers all wait for a slow reader: the slots that
                // passed meanwhile are lost, never sent in a burst afterwards.
                const auto late = std::chrono::steady_clock::now() - next;
                // At 30 fps, say a frame due at 0 ms is finished at 120 ms. The next slot was
                // 33.3, so late is 86.7 and missed is 2: the slots at 33.3 and 66.7 are reported
                // lost, the one at 100 is sent at once, and the rhythm goes on at 133.3.
                if (late >= period) {
                    const auto missed = late / period;
                    next += missed * period;
                    if (drops)
                        drops(int(std::min<int64_t>(missed, 1'000'000)));
                }
            }
        });
    }

    void stop() override
    {
        {
            std::lock_guard lock(m_mutex);
            // Changed under the mutex, so the thread can't check the flag, miss the notification
            // and then sleep until its next slot.
            m_stopping = true;
        }
        m_wake.notify_all();
        // The check lets stop() be repeated or called before any start. It must not be called from
        // a frame or drop handler, because the thread would then join itself.
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    CameraFormat m_format;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

std::vector<CameraDeviceInfo> SyntheticCameraBackend::devices()
{
    CameraDeviceInfo info;
    info.device.uniqueID = kUniqueID;
    info.device.localizedName = kName;
    info.device.modelID = "synthetic";
    info.device.kind = CaptureDeviceKind::camera;
    // With this list chooseCameraFormat picks MJPEG 640x480 at 30, because YUYV reaches only 10
    // fps at that size.
    const uint32_t mjpg = fourcc('M', 'J', 'P', 'G'), yuyv = fourcc('Y', 'U', 'Y', 'V');
    // Small sizes keep tests quick; the shape is a webcam's (YUYV slow at its largest size).
    info.formats = {
        { CameraPixelFormat::yuyv, yuyv, 320, 240, 30 },
        { CameraPixelFormat::yuyv, yuyv, 640, 480, 10 },
        { CameraPixelFormat::mjpeg, mjpg, 320, 240, 60 },
        { CameraPixelFormat::mjpeg, mjpg, 640, 480, 30 },
    };
    return { info };
}

std::unique_ptr<CameraSource> SyntheticCameraBackend::open(
    const std::string& uniqueID, const CameraFormat& format)
{
    if (uniqueID != kUniqueID)
        throw CameraError(CameraError::Kind::unavailable, "No such camera: " + uniqueID);
    // Any size and rate within these limits is accepted, not just the listed ones. Written as
    // !(rate > 0), the test also rejects NaN, which a plain rate <= 0 would let through; the upper
    // limit keeps the frame period at 1 ms or more.
    if (format.pixelFormat == CameraPixelFormat::unsupported || format.width <= 0
        || format.height <= 0 || !(format.frameRate > 0) || format.frameRate > 1000)
        throw CameraError(
            CameraError::Kind::failed, "Unsupported camera format: " + format.description());
    return std::make_unique<SyntheticCameraSource>(format);
}

} // namespace qv::platform

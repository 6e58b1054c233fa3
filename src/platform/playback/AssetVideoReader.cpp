/*
 * Hands out decoded video frames one per next() call. The constructor picks the stream, its
 * rotation and a thread count; next() takes a frame from the codec, feeding it packets from the
 * demuxer whenever it asks for more. The Decoder's two flags carry the end of the stream from call
 * to call, and seek() clears them.
 */
#include "platform/playback/AssetVideoReader.h"

#include "platform/ffmpeg/DisplayRotation.h"
#include "platform/ffmpeg/MediaDemuxer.h"

#include <algorithm>
#include <cstdint>
#include <thread>

namespace qv::platform {

struct AssetVideoReader::Decoder {
    AVStream* stream = nullptr;
    DisplayRotation rotation;
    ff::CodecContextPtr codec;
    ff::PacketPtr packet { av_packet_alloc() };
    // `draining` means the null packet was sent; `ended` means the last frame was handed out, and
    // next() returns nothing until a seek.
    bool draining = false;
    bool ended = false;
};

AssetVideoReader::AssetVideoReader(const Asset& asset, const std::atomic<bool>* cancel)
    : m_demuxer(std::make_unique<MediaDemuxer>(asset.url(), cancel))
    , m_decoder(std::make_unique<Decoder>())
    , m_cancel(cancel)
{
    Decoder& d = *m_decoder;
    d.stream = m_demuxer->videoStream();
    if (!d.stream)
        throw MediaFailure(MediaError::fromFFmpeg(AVERROR_STREAM_NOT_FOUND));
    if (!d.packet)
        throw MediaFailure(MediaError::fromFFmpeg(AVERROR(ENOMEM)));
    m_demuxer->keepOnly(d.stream);
    d.rotation = DisplayRotation::of(d.stream);
    // A frame thread holds a picture and a decoder's state of its own (about 6 MB at 1080p),
    // and an export draws and encodes each picture several times slower than one thread
    // decodes it: two for a 1080p picture or a camera's, up to one per core for 4K.
    const AVCodecParameters* par = d.stream->codecpar;
    const std::int64_t pixels = std::int64_t(par->width) * par->height;
    // hardware_concurrency() may answer 0 when the count is unknown, hence the lower bound of 1.
    const int cores = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
    // One thread per half 1080p picture: 1920x1080 gives 2, 3840x2160 gives 8 if there are that
    // many cores, and 1280x720 gives 0, raised to 2. The lower bound is min(2, cores) because
    // std::clamp needs it no higher than the upper one.
    d.codec = MediaDemuxer::openDecoder(d.stream,
        std::clamp(static_cast<int>(pixels / (1920 * 1080 / 2)), std::min(2, cores), cores), true);
}

AssetVideoReader::~AssetVideoReader() = default;

bool AssetVideoReader::seek(double time)
{
    Decoder& d = *m_decoder;
    // A failed seek returns before the flush, leaving the codec and flags as they were.
    if (!m_demuxer->seek(d.stream, std::max(0.0, time)))
        return false;
    avcodec_flush_buffers(d.codec.get());
    d.draining = false;
    d.ended = false;
    return true;
}

std::optional<AssetVideoReader::Frame> AssetVideoReader::next()
{
    Decoder& d = *m_decoder;
    // Allocated anew for each call, because the finished frame is given away.
    ff::FramePtr frame(av_frame_alloc());
    if (!frame) {
        m_error = "Out of memory";
        return std::nullopt;
    }
    const auto cancelled = [&] { return m_cancel && m_cancel->load(); };
    while (!d.ended) {
        if (cancelled())
            return std::nullopt;
        int rc = avcodec_receive_frame(d.codec.get(), frame.get());
        if (rc == 0) {
            const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                ? frame->best_effort_timestamp
                : frame->pts;
            Frame out;
            out.time = ts == AV_NOPTS_VALUE ? 0 : MediaDemuxer::seconds(d.stream, ts);
            if (!d.rotation.isNone()) {
                frame = d.rotation.turned(*frame);
                if (!frame) {
                    m_error = "Cannot turn a video frame upright";
                    return std::nullopt;
                }
            }
            // release() ends this function's ownership; adopt() takes the frame over.
            out.picture = YuvFrame::adopt(frame.release());
            return out;
        }
        if (rc == AVERROR_EOF) {
            d.ended = true;
            break;
        }
        if (rc != AVERROR(EAGAIN)) {
            m_error = "Cannot decode a video frame: " + ff::errorText(rc);
            return std::nullopt;
        }
        if (d.draining) {
            d.ended = true;
            break;
        }
        if (!m_demuxer->read(d.packet.get())) {
            const int problem = m_demuxer->readError();
            // Checked before the read error, so a cancel does not set m_error.
            if (cancelled())
                return std::nullopt;
            if (problem != AVERROR_EOF) {
                m_error = "Cannot read the movie: " + ff::errorText(problem);
                return std::nullopt;
            }
            avcodec_send_packet(d.codec.get(), nullptr);
            d.draining = true;
            continue;
        }
        rc = avcodec_send_packet(d.codec.get(), d.packet.get());
        av_packet_unref(d.packet.get());
        // A damaged packet is passed over and decoding goes on with the next one; other errors
        // stop the reading.
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
            m_error = "Cannot decode a video frame: " + ff::errorText(rc);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace qv::platform

/*
 * Decodes one video stream of a file and returns its pictures one per call. The constructor opens
 * the container, picks the stream and opens a threaded decoder, throwing if a step fails. After
 * that, next() feeds packets to the decoder until a frame comes out, then drains the frames still
 * buffered at the end of the file. seek() moves the demuxer and resets the decoder, so reading can
 * go on even after the end was reached.
 */
#include "platform/media/AssetVideoReader.h"

#include "platform/ffmpeg/FFmpegHandles.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace qv::platform {

namespace {

// FFmpeg calls this during blocking input operations, and a result of 1 makes them give up.
// Without a cancel flag the pointer is null and nothing is interrupted. The flag must outlive the
// reader, which keeps just its address.
int interruptCallback(void* opaque)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(opaque);
    return cancel && cancel->load() ? 1 : 0;
}

} // namespace

struct AssetVideoReader::Impl {
    ff::InputFormatPtr format;
    ff::CodecContextPtr codec;
    ff::PacketPtr packet;
    // Owned by `format`.
    AVStream* stream = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    // Set once the decoder has been told that no more packets follow; `ended` is set when it has
    // no frames left either. seek() clears both.
    bool draining = false;
    bool ended = false;
};

AssetVideoReader::AssetVideoReader(
    const std::filesystem::path& file, const std::atomic<bool>* cancel)
    : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.cancel = cancel;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        throw MediaReadError("Out of memory");
    raw->interrupt_callback = { &interruptCallback, const_cast<std::atomic<bool>*>(cancel) };
    int rc = avformat_open_input(&raw, file.c_str(), nullptr, nullptr);
    if (rc < 0)
        throw MediaReadError("Cannot open \"" + file.string() + "\": " + ff::errorText(rc));
    // Ownership is taken only now because avformat_open_input() frees the context itself when it
    // fails.
    d.format.reset(raw);
    rc = avformat_find_stream_info(raw, nullptr);
    if (rc < 0)
        throw MediaReadError("Cannot read \"" + file.string() + "\": " + ff::errorText(rc));
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        throw MediaReadError(
            "\"" + file.string() + "\" has no video track", MediaReadError::Kind::noVideoTrack);
    d.stream = raw->streams[index];
    // Packets of the other streams are dropped in the demuxer, which spares reading sound that
    // nobody here uses.
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        raw->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodec* decoder = avcodec_find_decoder(d.stream->codecpar->codec_id);
    if (!decoder)
        throw MediaReadError("No decoder for the video of \"" + file.string() + "\"");
    d.codec.reset(avcodec_alloc_context3(decoder));
    if (!d.codec || avcodec_parameters_to_context(d.codec.get(), d.stream->codecpar) < 0)
        throw MediaReadError("Out of memory");
    d.codec->pkt_timebase = d.stream->time_base;
    // hardware_concurrency() may return 0, which becomes 1 thread; 64 cores are capped at 16.
    // Frame threads delay the output, so next() may have to send several packets before the first
    // picture appears.
    d.codec->thread_count
        = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
    d.codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    rc = avcodec_open2(d.codec.get(), decoder, nullptr);
    if (rc < 0)
        throw MediaReadError(
            "Cannot decode the video of \"" + file.string() + "\": " + ff::errorText(rc));
    d.packet.reset(av_packet_alloc());
}

AssetVideoReader::~AssetVideoReader() = default;

Size AssetVideoReader::naturalSize() const
{
    const AVCodecParameters* p = m_impl->stream->codecpar;
    double width = p->width;
    const AVRational aspect
        = av_guess_sample_aspect_ratio(m_impl->format.get(), m_impl->stream, nullptr);
    // A 1440x1080 picture with a 4:3 pixel aspect becomes 1920 wide. An unknown aspect has a
    // numerator of 0 and leaves the width alone. Rotation is not applied.
    if (aspect.num > 0 && aspect.den > 0)
        width = width * aspect.num / aspect.den;
    return { width, double(p->height) };
}

double AssetVideoReader::duration() const
{
    const AVFormatContext* f = m_impl->format.get();
    // The container counts in microseconds: 2500000 is 2.5 seconds. FFmpeg's mark for an unknown
    // duration is negative, so this test rejects it too.
    if (f->duration > 0)
        return double(f->duration) / AV_TIME_BASE;
    if (m_impl->stream->duration > 0)
        return double(m_impl->stream->duration) * av_q2d(m_impl->stream->time_base);
    return 0;
}

bool AssetVideoReader::seek(double time)
{
    Impl& d = *m_impl;
    // Seconds become ticks of the stream, rounded down so the target does not land after the
    // requested time. In a time base of 1/600, 0.5 seconds is tick 300; negative times count as 0.
    const auto target
        = static_cast<int64_t>(std::floor(std::max(0.0, time) / av_q2d(d.stream->time_base)));
    if (av_seek_frame(d.format.get(), d.stream->index, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Discards frames from the old position and takes the decoder out of its drained state. A
    // failed seek returns before this and leaves decoder and flags as they were.
    avcodec_flush_buffers(d.codec.get());
    d.draining = false;
    d.ended = false;
    return true;
}

std::optional<AssetVideoReader::Frame> AssetVideoReader::next()
{
    Impl& d = *m_impl;
    ff::FramePtr frame(av_frame_alloc());
    if (!frame) {
        m_error = "Out of memory";
        return std::nullopt;
    }
    while (!d.ended) {
        if (d.cancel && d.cancel->load())
            return std::nullopt;
        // Finished frames are taken out before more input is sent. EAGAIN means the decoder needs
        // another packet, so the loop goes on to read one.
        int rc = avcodec_receive_frame(d.codec.get(), frame.get());
        if (rc == 0) {
            const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                ? frame->best_effort_timestamp
                : frame->pts;
            Frame out;
            out.time = ts == AV_NOPTS_VALUE ? 0 : double(ts) * av_q2d(d.stream->time_base);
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
        rc = av_read_frame(d.format.get(), d.packet.get());
        if (rc < 0) {
            // The end of the file and a cancelled read are not errors. Both go on to the drain;
            // after a cancellation the check at the top of the loop then returns no frame.
            if (rc != AVERROR_EOF && !(d.cancel && d.cancel->load()))
                m_error = "Cannot read the movie: " + ff::errorText(rc);
            if (m_error)
                return std::nullopt;
            avcodec_send_packet(d.codec.get(), nullptr);
            d.draining = true;
            continue;
        }
        if (d.packet->stream_index == d.stream->index) {
            rc = avcodec_send_packet(d.codec.get(), d.packet.get());
            av_packet_unref(d.packet.get());
            // A damaged packet is skipped and decoding goes on with the next one.
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                m_error = "Cannot decode a video frame: " + ff::errorText(rc);
                return std::nullopt;
            }
        } else {
            av_packet_unref(d.packet.get());
        }
    }
    return std::nullopt;
}

} // namespace qv::platform

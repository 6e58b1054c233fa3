/*
 * Opens a media file through libavformat and hands out packets, timestamps and decoders for its
 * streams. The constructor opens the file and picks the streams; keepOnly() sets discard flags
 * that read() also checks, and seek() moves the position read() continues from. read() leaves its
 * FFmpeg code in m_readError, which the next read() or seek() replaces. The constructor and
 * openDecoder() throw MediaFailure, while read() and seek() return false.
 */
#include "platform/ffmpeg/MediaDemuxer.h"

#include <algorithm>

#include <cmath>
#include <limits>

namespace qv::platform {

namespace {

int interruptCallback(void* opaque)
{
    const auto* abort = static_cast<const std::atomic<bool>*>(opaque);
    return abort && abort->load(std::memory_order_relaxed) ? 1 : 0;
}

} // namespace

MediaDemuxer::MediaDemuxer(
    const std::filesystem::path& file, const std::atomic<bool>* abort, bool probeStreams)
{
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        throw MediaFailure(MediaError::fromFFmpeg(AVERROR(ENOMEM)));
    if (abort) {
        // FFmpeg polls this during blocking calls for as long as the context lives, so the
        // caller's flag must outlive the demuxer.
        context->interrupt_callback.callback = &interruptCallback;
        context->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(abort);
    }
    // On failure avformat_open_input frees the context itself.
    int rc = avformat_open_input(&context, file.c_str(), nullptr, nullptr);
    if (rc < 0)
        throw MediaFailure(MediaError::fromFFmpeg(rc));
    // Owned from here on, so that a throw below still closes the file.
    m_context.reset(context);
    if (probeStreams) {
        rc = avformat_find_stream_info(context, nullptr);
        if (rc < 0)
            throw MediaFailure(MediaError::fromFFmpeg(rc));
    }
    int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // FFmpeg lists cover art as a video stream; it is not taken for the movie's picture.
    if (video >= 0 && !(context->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        m_video = context->streams[video];
    // The first audio track, as the system's readers take it (not FFmpeg's "best" one).
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m_audio = context->streams[i];
            break;
        }
    }
}

std::vector<AVStream*> MediaDemuxer::audioStreams() const
{
    std::vector<AVStream*> audio;
    for (unsigned i = 0; i < m_context->nb_streams; ++i)
        if (m_context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            audio.push_back(m_context->streams[i]);
    return audio;
}

void MediaDemuxer::keepOnly(const AVStream* stream)
{
    for (unsigned i = 0; i < m_context->nb_streams; ++i)
        m_context->streams[i]->discard
            = m_context->streams[i] == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

bool MediaDemuxer::read(AVPacket* packet)
{
    for (;;) {
        av_packet_unref(packet);
        int rc = av_read_frame(m_context.get(), packet);
        // Nothing to read yet is neither the end nor an error, so the read is tried again.
        if (rc == AVERROR(EAGAIN))
            continue;
        m_readError = rc < 0 ? rc : 0;
        if (rc < 0)
            return false;
        // A demuxer may return packets of discarded streams all the same; they are dropped here,
        // and the unref at the loop's top frees them.
        if (m_context->streams[packet->stream_index]->discard != AVDISCARD_ALL)
            return true;
    }
}

bool MediaDemuxer::seek(const AVStream* stream, double time)
{
    m_readError = 0;
    int64_t ts = timestamp(stream, time);
    // A track may begin before 0 (an AAC track's priming packet): the start means its first
    // packet, which a seek to 0 would pass over.
    if (time <= 0) {
        // With a first packet at -1024, a seek to 0 aims at -1024. Either value may be missing, so
        // both are tried.
        if (stream->start_time != AV_NOPTS_VALUE)
            ts = std::min(ts, stream->start_time);
        if (const AVIndexEntry* first = avformat_index_get_entry(const_cast<AVStream*>(stream), 0))
            ts = std::min(ts, first->timestamp);
    }
    // The second try also accepts a packet that is no key frame, for when the first try fails.
    return av_seek_frame(m_context.get(), stream->index, ts, AVSEEK_FLAG_BACKWARD) >= 0
        || av_seek_frame(m_context.get(), stream->index, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY)
        >= 0;
}

MediaTime MediaDemuxer::duration() const
{
    if (m_context->duration != AV_NOPTS_VALUE && m_context->duration > 0)
        return MediaTime(m_context->duration, AV_TIME_BASE);
    MediaTime longest;
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        const AVStream* s = m_context->streams[i];
        if (s->duration == AV_NOPTS_VALUE || s->duration <= 0)
            continue;
        // In microseconds, whatever the stream's time base: 90,000 ticks of 1/30,000 become
        // 3,000,000.
        MediaTime d
            = MediaTime(av_rescale_q(s->duration, s->time_base, { 1, 1'000'000 }), 1'000'000);
        if (!longest.isValid() || d > longest)
            longest = d;
    }
    return longest;
}

double MediaDemuxer::seconds(const AVStream* stream, int64_t timestamp)
{
    // NaN marks a missing timestamp, since 0 or a negative number can be a real one.
    if (timestamp == AV_NOPTS_VALUE)
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(timestamp) * av_q2d(stream->time_base);
}

int64_t MediaDemuxer::timestamp(const AVStream* stream, double seconds)
{
    // Rounds to the nearest tick: 1.5 seconds at 1/600 are 900.
    double ts = std::floor(seconds / av_q2d(stream->time_base) + 0.5);
    constexpr double kLimit = 9.0e18;
    // Written with ! so that NaN, too, takes the lower limit; casting NaN or a number beyond
    // int64_t's range is undefined.
    if (!(ts > -kLimit))
        return static_cast<int64_t>(-kLimit);
    if (ts > kLimit)
        return static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(ts);
}

ff::CodecContextPtr MediaDemuxer::openDecoder(
    const AVStream* stream, int threads, bool frameThreads)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw MediaFailure(MediaError::fromFFmpeg(AVERROR_DECODER_NOT_FOUND));
    ff::CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        throw MediaFailure(MediaError::fromFFmpeg(AVERROR(ENOMEM)));
    int rc = avcodec_parameters_to_context(context.get(), stream->codecpar);
    if (rc < 0)
        throw MediaFailure(MediaError::fromFFmpeg(rc));
    context->pkt_timebase = stream->time_base;
    // The threading has to be set before avcodec_open2, which starts the threads. Frame threads
    // hold back pictures while they fill; slice threads add no such delay.
    context->thread_count = threads;
    context->thread_type = frameThreads ? (FF_THREAD_FRAME | FF_THREAD_SLICE) : FF_THREAD_SLICE;
    rc = avcodec_open2(context.get(), codec, nullptr);
    if (rc < 0)
        throw MediaFailure(MediaError::fromFFmpeg(rc));
    return context;
}

} // namespace qv::platform

#include "platform/playback/AssetAudioReader.h"

#include "platform/ffmpeg/MediaDemuxer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::platform {

namespace {
// Decoding starts this far before the first sample asked for, so the decoder's overlap from
// the previous frame is there when it reaches it and a stretch reads as a whole pass would.
constexpr double kReaderPreRollSeconds = 0.2;
} // namespace

struct AssetAudioReader::Decoder {
    AVStream* track = nullptr;
    ff::CodecContextPtr context;
    ff::SwrPtr mixer;
    ff::PacketPtr packet { av_packet_alloc() };
    ff::FramePtr frame { av_frame_alloc() };
    std::vector<int16_t> mono;
};

AssetAudioReader::AssetAudioReader(const Asset& asset, const std::atomic<bool>* cancel)
    : m_demuxer(std::make_unique<MediaDemuxer>(asset.url(), cancel, false))
    , m_cancel(cancel)
{
    AVStream* track = m_demuxer->audioStream();
    if (!track)
        return;
    m_demuxer->keepOnly(track);
    m_decoder = std::make_unique<Decoder>();
    m_decoder->track = track;
    m_decoder->context = MediaDemuxer::openDecoder(track, 1, false);
    m_rate = m_decoder->context->sample_rate;
    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    int rc = swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, m_rate,
        &m_decoder->context->ch_layout, m_decoder->context->sample_fmt, m_rate, 0, nullptr);
    m_decoder->mixer.reset(swr);
    if (rc >= 0)
        rc = swr_init(swr);
    if (rc < 0)
        throw MediaFailure(MediaError::fromFFmpeg(rc));
}

AssetAudioReader::~AssetAudioReader() = default;

bool AssetAudioReader::hasAudio() const
{
    return m_decoder && m_rate > 0;
}

bool AssetAudioReader::read(int64_t first, int64_t last, const Sink& sink)
{
    if (!hasAudio() || first >= last)
        return true;
    Decoder& d = *m_decoder;
    const double from = double(first) / m_rate - kReaderPreRollSeconds;
    // A reader that has read nothing yet stands before the track's priming packet, which a seek
    // to 0 would skip: the first frame would then decode without its overlap, too quiet.
    if (!m_fresh || from > 0) {
        avcodec_flush_buffers(d.context.get());
        m_demuxer->seek(d.track, std::max(0.0, from));
    }
    m_fresh = false;

    int64_t expected = INT64_MIN; // where the next frame should start, counted on from the last
    bool flushed = false;
    for (;;) {
        if (m_cancel && m_cancel->load(std::memory_order_relaxed))
            return false;
        int rc = avcodec_receive_frame(d.context.get(), d.frame.get());
        if (rc == AVERROR(EAGAIN)) {
            if (flushed)
                return true;
            if (m_demuxer->read(d.packet.get())) {
                avcodec_send_packet(d.context.get(), d.packet.get());
            } else {
                avcodec_send_packet(d.context.get(), nullptr);
                flushed = true;
            }
            continue;
        }
        if (rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return false;
        const AVFrame* f = d.frame.get();
        int64_t pts = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
        int64_t start = expected;
        if (pts != AV_NOPTS_VALUE) {
            int64_t fromPts = av_rescale_q(pts, d.track->time_base, AVRational { 1, m_rate });
            // Counting on keeps runs contiguous; the stamps only count when they really jump.
            if (expected == INT64_MIN || std::llabs(fromPts - expected) > 1)
                start = fromPts;
        }
        if (start == INT64_MIN) {
            av_frame_unref(d.frame.get());
            continue;
        }
        const int n = f->nb_samples;
        expected = start + n;
        if (start >= last) {
            av_frame_unref(d.frame.get());
            return true;
        }
        if (start + n > first) {
            d.mono.resize(static_cast<size_t>(n));
            uint8_t* out[1] = { reinterpret_cast<uint8_t*>(d.mono.data()) };
            int converted = swr_convert(
                d.mixer.get(), out, n, const_cast<const uint8_t**>(f->extended_data), n);
            if (converted > 0) {
                int64_t from = std::max(first, start);
                int64_t to = std::min(last, start + converted);
                if (from < to)
                    sink(d.mono.data() + (from - start), static_cast<size_t>(to - from), from);
            }
        }
        av_frame_unref(d.frame.get());
    }
}

} // namespace qv::platform

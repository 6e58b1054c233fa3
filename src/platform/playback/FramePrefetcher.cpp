#include "platform/playback/FramePrefetcher.h"

#include "platform/ffmpeg/DisplayRotation.h"
#include "platform/ffmpeg/FFmpegHandles.h"
#include "platform/ffmpeg/MediaDemuxer.h"
#include "platform/ffmpeg/MediaLogging.h"
#include "platform/playback/DecodedFrameCache.h"
#include "platform/playback/VideoFrameConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace qv::platform {

namespace {

// Packets past the next key frame looked at for pictures of the next group that show before it.
constexpr int kLeadingLookahead = 8;

// One worker's movie, decoder and scaler.
class GroupDecoder {
public:
    GroupDecoder(const std::filesystem::path& file, const std::atomic<bool>& stop)
        : m_demuxer(file, &stop)
        , m_track(m_demuxer.videoStream())
        , m_rotation(DisplayRotation::of(m_track))
    {
        if (!m_track)
            throw MediaFailure(MediaError::fromFFmpeg(AVERROR_STREAM_NOT_FOUND));
        m_demuxer.keepOnly(m_track);
        // One thread: frame threads would hold pictures back by as many packets.
        m_decoder = MediaDemuxer::openDecoder(m_track, 1, false);
    }

    // The group, whole; nothing when it was given up. A group that cannot be read (the seek
    // fails, the scaler cannot be made) comes back empty, so it is not tried again.
    std::optional<DecodedFrameCache::Group> decode(
        const DecodedFrameCache::Job& job, DecodedFrameCache& cache, const std::atomic<bool>& stop)
    {
        DecodedFrameCache::Group group;
        group.endPts = INT64_MAX;
        avcodec_flush_buffers(m_decoder.get());
        if (av_seek_frame(
                m_demuxer.context(), m_track->index, job.keyTimestamp, AVSEEK_FLAG_BACKWARD)
            < 0)
            return group;
        bool started = false;
        int64_t keyDts = AV_NOPTS_VALUE;
        for (int packets = 0;; ++packets) {
            cache.waitWhileHeld();
            if (stop || (packets % 8 == 7 && !cache.isWanted(job)))
                return std::nullopt;
            if (!m_demuxer.read(m_packet.get()))
                break;
            const bool key = m_packet->flags & AV_PKT_FLAG_KEY;
            if (!started) {
                // A seek may land on an earlier key frame (some demuxers seek by picture time):
                // read on to the group's own.
                if (!key || m_packet->dts == AV_NOPTS_VALUE || m_packet->dts < job.keyTimestamp) {
                    av_packet_unref(m_packet.get());
                    continue;
                }
                started = true;
                keyDts = m_packet->dts;
            } else if (key && m_packet->dts != AV_NOPTS_VALUE && m_packet->dts > keyDts) {
                group.endPts = nextGroupStart();
                break;
            }
            // A broken packet is passed over, as the player's own decoding does.
            int rc = avcodec_send_packet(m_decoder.get(), m_packet.get());
            while (rc == AVERROR(EAGAIN)) {
                if (!receive(job, group))
                    return clear(group);
                rc = avcodec_send_packet(m_decoder.get(), m_packet.get());
            }
            av_packet_unref(m_packet.get());
            if (!receive(job, group))
                return clear(group);
        }
        av_packet_unref(m_packet.get());
        avcodec_send_packet(m_decoder.get(), nullptr);
        if (!receive(job, group))
            return clear(group);
        if (group.pictures.empty())
            return group;
        std::sort(group.pictures.begin(), group.pictures.end(),
            [](const auto& a, const auto& b) { return a.pts < b.pts; });
        group.startPts = group.pictures.front().pts;
        group.endPts = std::max(group.endPts, group.pictures.back().pts + 1);
        return group;
    }

private:
    // The next group's earliest picture time, from its key packet (in m_packet) and the few
    // packets after it.
    int64_t nextGroupStart()
    {
        int64_t start = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : INT64_MAX;
        av_packet_unref(m_packet.get());
        for (int i = 0; i < kLeadingLookahead && m_demuxer.read(m_packet.get()); ++i) {
            if (m_packet->pts != AV_NOPTS_VALUE)
                start = std::min(start, m_packet->pts);
            av_packet_unref(m_packet.get());
        }
        return start;
    }

    static DecodedFrameCache::Group clear(DecodedFrameCache::Group& group)
    {
        group.pictures.clear();
        group.bytes = 0;
        return std::move(group);
    }

    // Takes every picture the decoder has ready; false when one cannot be scaled.
    bool receive(const DecodedFrameCache::Job& job, DecodedFrameCache::Group& group)
    {
        for (;;) {
            const int rc = avcodec_receive_frame(m_decoder.get(), m_frame.get());
            if (rc < 0)
                return true; // wants more packets, has ended, or the picture was broken
            const int64_t pts
                = m_frame->pts != AV_NOPTS_VALUE ? m_frame->pts : m_frame->best_effort_timestamp;
            // Pictures before the edit's start are never shown, as in the player's own decoding.
            if (pts != AV_NOPTS_VALUE && pts >= 0 && !(m_frame->flags & AV_FRAME_FLAG_DISCARD)) {
                ff::FramePtr scaled = scale(job);
                if (!scaled)
                    return false;
                group.bytes += std::size_t(std::max(0,
                    av_image_get_buffer_size(
                        AVPixelFormat(scaled->format), scaled->width, scaled->height, 1)));
                group.pictures.push_back({ pts, std::move(scaled) });
            }
            av_frame_unref(m_frame.get());
        }
    }

    ff::FramePtr scale(const DecodedFrameCache::Job& job)
    {
        const AVFrame* source = m_frame.get();
        // The cache's size is of the picture as shown, which the player's converter turns.
        const auto [boxWidth, boxHeight] = m_rotation.shownSize(job.width, job.height);
        const auto [width, height]
            = VideoFrameConverter::fittedSize(source->width, source->height, boxWidth, boxHeight);
        // An area average: the preview enlarges these pictures again under a zoom, and the fast
        // bilinear filter's two taps skip whole rows and columns of a picture shrunk more than
        // twofold, breaking thin lines. It costs a fraction of a millisecond more per picture.
        m_sws.reset(sws_getCachedContext(m_sws.release(), source->width, source->height,
            AVPixelFormat(source->format), width, height, AVPixelFormat(source->format), SWS_AREA,
            nullptr, nullptr, nullptr));
        if (!m_sws)
            return nullptr;
        ff::FramePtr out(av_frame_alloc());
        out->format = source->format;
        out->width = width;
        out->height = height;
        if (av_frame_get_buffer(out.get(), 0) < 0)
            return nullptr;
        sws_scale(m_sws.get(), source->data, source->linesize, 0, source->height, out->data,
            out->linesize);
        av_frame_copy_props(out.get(), source);
        return out;
    }

    MediaDemuxer m_demuxer;
    AVStream* m_track = nullptr;
    DisplayRotation m_rotation;
    ff::CodecContextPtr m_decoder;
    ff::SwsPtr m_sws;
    ff::PacketPtr m_packet { av_packet_alloc() };
    ff::FramePtr m_frame { av_frame_alloc() };
};

} // namespace

FramePrefetcher::FramePrefetcher(
    std::filesystem::path file, std::shared_ptr<DecodedFrameCache> cache, int workers)
    : m_file(std::move(file))
    , m_cache(std::move(cache))
{
    for (int i = 0; i < workers; ++i)
        m_threads.emplace_back([this] { run(); });
}

FramePrefetcher::~FramePrefetcher()
{
    m_stop = true;
    m_cache->stop();
    for (std::thread& thread : m_threads)
        thread.join();
}

int FramePrefetcher::defaultWorkerCount()
{
    return std::clamp(int(std::thread::hardware_concurrency() / 2), 2, 4);
}

void FramePrefetcher::run()
{
    pthread_setname_np(pthread_self(), "qv-prefetch");
    std::optional<GroupDecoder> decoder;
    try {
        decoder.emplace(m_file, m_stop);
    } catch (const MediaFailure& failure) {
        // The player's own thread opened the movie; it shows what fails. This worker just ends.
        qCWarning(lcMedia) << "A decode-ahead worker could not open the movie:"
                           << failure.error().message.c_str();
        return;
    }
    // Decoding ahead yields to the pictures wanted now (the player's own decoding, painting).
    const pid_t thread = pid_t(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, id_t(thread), getpriority(PRIO_PROCESS, id_t(thread)) + 5);
    m_cache->workerStarted();
    while (std::optional<DecodedFrameCache::Job> job = m_cache->takeJob()) {
        m_cache->finish(*job, decoder->decode(*job, *m_cache, m_stop));
    }
    m_cache->workerEnded();
}

} // namespace qv::platform

#include "platform/playback/VideoPlaybackThread.h"

#include "platform/core/HostClock.h"
#include "platform/ffmpeg/DisplayRotation.h"
#include "platform/ffmpeg/MediaDemuxer.h"
#include "platform/ffmpeg/MediaLogging.h"
#include "platform/ffmpeg/SliceCount.h"
#include "platform/playback/DecodedFrameCache.h"
#include "platform/playback/FramePrefetcher.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <tuple>
#include <utility>

namespace qv::platform {

namespace {
// Packets read ahead of the decoder: enough to see past the reordering of B-pictures, so a
// picture that lies before a later one at or before the target is known to be skippable.
constexpr size_t kLookahead = 8;
constexpr int kMaxDecoderThreads = 8;
// Memory for pictures decoded ahead: at a 1000×560 preview about five groups of 60 pictures.
constexpr std::size_t kDecodeAheadBudget = std::size_t(256) << 20;
} // namespace

VideoPlaybackThread::VideoPlaybackThread(PlaybackPipeline::Shared& shared)
    : m_shared(shared)
{
    m_thread = std::thread([this] { run(); });
}

VideoPlaybackThread::~VideoPlaybackThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

int64_t VideoPlaybackThread::framePts(const AVFrame* frame)
{
    return frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
}

MediaTime VideoPlaybackThread::frameTime(int64_t pts) const
{
    const AVRational tb = m_track->time_base;
    if (pts <= INT64_MAX / std::max(1, tb.num) && pts >= INT64_MIN / std::max(1, tb.num))
        return MediaTime(pts * tb.num, tb.den);
    return MediaTime::fromSeconds(MediaDemuxer::seconds(m_track, pts));
}

bool VideoPlaybackThread::open()
{
    MediaTime duration;
    Size size;
    try {
        m_demuxer = std::make_unique<MediaDemuxer>(m_shared.file, &m_shared.stop);
        m_track = m_demuxer->videoStream();
        if (!m_track && !m_demuxer->audioStream())
            throw MediaFailure(MediaError::fromFFmpeg(AVERROR_STREAM_NOT_FOUND));
        duration = m_demuxer->duration();
        if (m_track) {
            m_demuxer->keepOnly(m_track);
            int threads = static_cast<int>(std::min<unsigned>(
                kMaxDecoderThreads, std::max(1u, std::thread::hardware_concurrency())));
            // A movie coded in several slices a picture (our recordings) decodes each picture
            // on all threads: a seek's one picture comes sooner than from frame threads, and
            // the workers decode ahead beside it. Others decode on frame threads.
            bool slicedPictures = false;
            if (m_demuxer->read(m_packet.get())) {
                slicedPictures = h264SliceCount(*m_track->codecpar, *m_packet) > 1;
                av_packet_unref(m_packet.get());
            }
            m_decoder = MediaDemuxer::openDecoder(m_track, threads, !slicedPictures);
            AVRational rate
                = m_track->avg_frame_rate.num > 0 ? m_track->avg_frame_rate : m_track->r_frame_rate;
            if (rate.num > 0 && rate.den > 0)
                m_frameDuration = av_q2d(av_inv_q(rate));
            m_reorderSeconds = (m_track->codecpar->video_delay + 1) * m_frameDuration;
            size = { double(m_track->codecpar->width), double(m_track->codecpar->height) };
            AVRational sar = m_track->sample_aspect_ratio.num > 0
                ? m_track->sample_aspect_ratio
                : m_track->codecpar->sample_aspect_ratio;
            if (sar.num > 0 && sar.den > 0)
                size.width *= av_q2d(sar);
            const DisplayRotation rotation = DisplayRotation::of(m_track);
            m_converter.setRotation(rotation);
            m_cacheConverter.setRotation(rotation);
            std::tie(m_pictureWidth, m_pictureHeight)
                = rotation.shownSize(m_track->codecpar->width, m_track->codecpar->height);
            if (rotation.swapsSides())
                std::swap(size.width, size.height);
        }
    } catch (const MediaFailure& failure) {
        if (!m_shared.stop)
            m_shared.events.failed(failure.error());
        return false;
    }
    {
        std::lock_guard lock(m_shared.mutex);
        m_shared.duration = duration;
        m_shared.clock.setLimit(m_shared.endTimeLocked());
    }
    if (m_track) {
        // The item is ready once its first picture is on screen.
        restartAt(0);
        beginSeekMode(0);
        ff::FramePtr first;
        for (;;) {
            ff::FramePtr frame = nextFrame();
            if (!frame)
                break;
            if (first && framePts(frame.get()) > 0) {
                m_next = std::move(frame);
                break;
            }
            first = std::move(frame);
        }
        m_seekMode = false;
        if (m_shared.stop)
            return false;
        if (first) {
            m_shownPts = framePts(first.get());
            // At the size the view paints at, when it told one already, as every later picture.
            Size previewSize;
            {
                std::lock_guard lock(m_shared.mutex);
                previewSize = m_shared.previewSize;
            }
            usePreviewSize(previewSize);
        }
        PixelBufferRef pixels = first ? m_converter.convert(first.get()) : nullptr;
        if (!pixels) {
            m_shared.events.failed(MediaError::fromFFmpeg(AVERROR_INVALIDDATA));
            return false;
        }
        m_stale = false;
        std::lock_guard lock(m_shared.mutex);
        publishLocked(pixels, frameTime(m_shownPts));
        m_shownPixels = std::move(pixels);
    }
    m_shared.events.ready(duration, size);
    return true;
}

void VideoPlaybackThread::run()
{
    pthread_setname_np(pthread_self(), "qv-video");
    if (!open()) {
        // Nothing to play: wait for the owner to let go.
        std::unique_lock lock(m_shared.mutex);
        m_shared.wake.wait(lock, [this] { return m_shared.stop.load(); });
        return;
    }
    for (;;) {
        std::unique_lock lock(m_shared.mutex);
        m_shared.wake.wait(lock, [this] { return hasWorkLocked(); });
        if (m_shared.stop)
            return;
        if (m_shared.pendingSeek) {
            PlaybackPipeline::SeekRequest request = *m_shared.pendingSeek;
            m_shared.pendingSeek.reset();
            lock.unlock();
            performSeek(request);
            continue;
        }
        if (m_shared.showPausedPicture && !m_shared.playing) {
            m_shared.showPausedPicture = false;
            const MediaTime time = m_shared.clock.now();
            lock.unlock();
            showPausedPicture(time);
            continue;
        }
        if (!m_shared.playing || m_shared.atEnd) {
            // Paused, and the view paints the pictures at a new size.
            const Size size = m_shared.previewSize;
            lock.unlock();
            usePreviewSize(size);
            remakeShownPicture();
            continue;
        }
        lock.unlock();
        playStep();
    }
}

// --- decoding -------------------------------------------------------------------------------

bool VideoPlaybackThread::readAhead()
{
    if (m_demuxerDone)
        return false;
    if (!m_demuxer->read(m_packet.get())) {
        m_demuxerDone = true;
        return false;
    }
    ff::PacketPtr packet(av_packet_alloc());
    av_packet_move_ref(packet.get(), m_packet.get());
    if ((packet->flags & AV_PKT_FLAG_KEY) && packet->dts != AV_NOPTS_VALUE)
        m_lastKeyDts = packet->dts;
    if (m_seekMode && packet->pts != AV_NOPTS_VALUE && packet->pts <= m_targetTs
        && (m_bestAtOrBelow == AV_NOPTS_VALUE || packet->pts > m_bestAtOrBelow))
        m_bestAtOrBelow = packet->pts;
    m_lookahead.push_back(std::move(packet));
    return true;
}

bool VideoPlaybackThread::feed()
{
    while (m_lookahead.size() < kLookahead && readAhead()) { }
    if (m_lookahead.empty()) {
        if (m_flushSent)
            return false;
        avcodec_send_packet(m_decoder.get(), nullptr);
        m_flushSent = true;
        return true;
    }
    ff::PacketPtr packet = std::move(m_lookahead.front());
    m_lookahead.pop_front();
    // A picture that starts before another one known to start at or before the target is not
    // the one to show; when nothing refers to it either, the decoder skips it whole.
    const bool skippable = m_seekMode && packet->pts != AV_NOPTS_VALUE
        && m_bestAtOrBelow != AV_NOPTS_VALUE && packet->pts < m_bestAtOrBelow;
    m_decoder->skip_frame = skippable ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    const int64_t pts = packet->pts;
    int rc = avcodec_send_packet(m_decoder.get(), packet.get());
    if (rc == AVERROR(EAGAIN)) {
        m_lookahead.push_front(std::move(packet)); // the caller reads frames first
        return true;
    }
    if (m_seekMode && m_drainAtTarget && rc == 0 && pts != AV_NOPTS_VALUE && isLastForTarget(pts)) {
        // Frame threads hand a picture out only once as many more are under way; draining
        // hands the target out as soon as it is decoded. The decoder then needs a restart.
        avcodec_send_packet(m_decoder.get(), nullptr);
        m_flushSent = true;
        m_stale = true;
    }
    return true;
}

bool VideoPlaybackThread::isLastForTarget(int64_t sentPts)
{
    // Decode times only grow and a picture never starts before its decode time: once a packet
    // read decodes after the target, no later one can start at or before it.
    constexpr size_t kMaxReadAhead = 64;
    auto pastTarget = [&] {
        return !m_lookahead.empty() && m_lookahead.back()->dts != AV_NOPTS_VALUE
            && m_lookahead.back()->dts > m_targetTs;
    };
    while (!pastTarget() && !m_demuxerDone && m_lookahead.size() < kMaxReadAhead)
        readAhead();
    return sentPts == m_bestAtOrBelow && (pastTarget() || m_demuxerDone);
}

ff::FramePtr VideoPlaybackThread::nextFrame()
{
    if (m_next)
        return std::move(m_next);
    ff::FramePtr frame(av_frame_alloc());
    for (;;) {
        if (m_shared.stop)
            return nullptr;
        int rc = avcodec_receive_frame(m_decoder.get(), frame.get());
        if (rc == 0) {
            int64_t pts = framePts(frame.get());
            if (pts == AV_NOPTS_VALUE || pts < 0 || (frame->flags & AV_FRAME_FLAG_DISCARD)) {
                av_frame_unref(frame.get()); // before the edit's start: never shown
                continue;
            }
            return frame;
        }
        if (rc == AVERROR_EOF)
            return nullptr;
        if (!feed())
            return nullptr;
    }
}

void VideoPlaybackThread::restartAt(double seconds)
{
    avcodec_flush_buffers(m_decoder.get());
    m_lookahead.clear();
    m_next.reset();
    m_demuxerDone = false;
    m_flushSent = false;
    m_lastKeyDts = AV_NOPTS_VALUE;
    m_stale = false;
    m_dropped = false;
    const int64_t targetTs = MediaDemuxer::timestamp(m_track, seconds);
    // The demuxer looks for the last key frame at or before the target; some look by decode
    // time, which runs ahead of the picture time by up to the reordering delay: step back while
    // the key frame found starts after the target. Starting any earlier than the target would
    // decode a whole group of pictures for a seek to a key frame's own time.
    double seekTo = seconds;
    for (int attempt = 0; attempt < 8; ++attempt) {
        m_lookahead.clear();
        m_demuxerDone = false;
        m_demuxer->seek(m_track, std::max(0.0, seekTo));
        if (!readAhead())
            return;
        const AVPacket* first = m_lookahead.front().get();
        if (first->pts == AV_NOPTS_VALUE || first->pts <= targetTs || seekTo <= 0)
            return;
        seekTo -= std::max(1.0, 2 * m_reorderSeconds) * (attempt + 1);
    }
}

void VideoPlaybackThread::beginSeekMode(int64_t targetTs)
{
    m_seekMode = true;
    m_targetTs = targetTs;
    m_bestAtOrBelow = AV_NOPTS_VALUE;
    for (const auto& packet : m_lookahead) {
        if (packet->pts != AV_NOPTS_VALUE && packet->pts <= targetTs
            && (m_bestAtOrBelow == AV_NOPTS_VALUE || packet->pts > m_bestAtOrBelow))
            m_bestAtOrBelow = packet->pts;
    }
    if (m_next) {
        int64_t pts = framePts(m_next.get());
        if (pts <= targetTs && (m_bestAtOrBelow == AV_NOPTS_VALUE || pts > m_bestAtOrBelow))
            m_bestAtOrBelow = pts;
    }
}

bool VideoPlaybackThread::canDecodeOn(int64_t targetTs)
{
    if (m_stale || m_dropped || m_shownPts == AV_NOPTS_VALUE || targetTs < m_shownPts
        || !m_shownPixels)
        return false;
    if (m_next && framePts(m_next.get()) > targetTs)
        return true; // the picture on screen is the one
    if (m_lastKeyDts == AV_NOPTS_VALUE)
        return false;
    const int64_t reorder = MediaDemuxer::timestamp(m_track, m_reorderSeconds);
    const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(
        m_track, targetTs - reorder, AVSEEK_FLAG_BACKWARD);
    // Going on pays when no key frame lies between where decoding stands and the target.
    return key && key->timestamp <= m_lastKeyDts;
}

// --- seeking --------------------------------------------------------------------------------

bool VideoPlaybackThread::isAbandoned(uint64_t seekId)
{
    std::lock_guard lock(m_shared.mutex);
    if (m_shared.stop)
        return true;
    if (seekId == 0)
        return m_shared.pendingSeek.has_value() || m_shared.playing != m_ownSeekWhilePlaying;
    return m_shared.isAbandonedLocked(seekId);
}

void VideoPlaybackThread::performSeek(const PlaybackPipeline::SeekRequest& request)
{
    MediaTime duration;
    Size previewSize;
    {
        std::lock_guard lock(m_shared.mutex);
        duration = m_shared.duration;
        previewSize = m_shared.previewSize;
    }
    usePreviewSize(previewSize);
    MediaTime target = request.time.isValid() ? request.time : MediaTime::zero();
    if (target < MediaTime::zero())
        target = MediaTime::zero();
    if (duration.isValid() && target > duration)
        target = duration;
    if (!m_track) {
        commit(request, target, nullptr, AV_NOPTS_VALUE);
        return;
    }
    const double t = target.seconds();
    const int64_t targetTs = MediaDemuxer::timestamp(m_track, t);
    const bool exact = request.isExact();
    const double lo = exact ? t : t - std::max(0.0, request.toleranceBefore.seconds());
    const double hi = exact ? t : t + std::max(0.0, request.toleranceAfter.seconds());
    // The paused picture is the decoder's next one or two when playing stopped on time; else the
    // cache may hold it.
    const bool mayUseCache = request.id != 0 || (!m_ownSeekWhilePlaying && !canDecodeOn(targetTs));
    if (mayUseCache && landFromCache(request, target, targetTs, lo, hi, true))
        return;

    ff::FramePtr candidate;
    bool candidateIsShown = false;
    if (canDecodeOn(targetTs)) {
        candidateIsShown = true;
    } else {
        restartAt(t);
    }
    beginSeekMode(targetTs);
    // A seek someone waits on, to one picture: hand it out as soon as it is decoded. Frame
    // threads hold pictures back, and so does any decoder of a movie whose pictures are
    // decoded out of the order they are shown (it waits for as many more as may come first).
    m_drainAtTarget = exact && request.id != 0
        && ((m_decoder->active_thread_type & FF_THREAD_FRAME) != 0 || m_decoder->has_b_frames > 0);
    bool landed = false;
    while (!landed) {
        if (isAbandoned(request.id)) {
            m_seekMode = false;
            m_stale = true; // decoding stopped somewhere in between
            releaseWorkers(request);
            return;
        }
        // The workers may get there first.
        if (request.id != 0 && !exact && landFromCache(request, target, targetTs, lo, hi, false)) {
            m_seekMode = false;
            return;
        }
        ff::FramePtr frame = nextFrame();
        if (!frame)
            break; // the end: the last picture is the one on screen at the target
        const int64_t pts = framePts(frame.get());
        const double at = MediaDemuxer::seconds(m_track, pts);
        if (!exact && at >= lo && at <= hi) {
            candidate = std::move(frame);
            candidateIsShown = false;
            landed = true;
        } else if (pts <= targetTs) {
            candidate = std::move(frame);
            candidateIsShown = false;
            // Pictures come out in the order they are shown: one that starts at the target
            // itself is the picture there, whatever follows it.
            landed = exact && pts == targetTs;
        } else {
            if (!candidate && !candidateIsShown) {
                candidate = std::move(frame); // nothing starts before the target: the first
            } else {
                m_next = std::move(frame);
            }
            landed = true;
        }
    }
    m_seekMode = false;

    PixelBufferRef pixels;
    int64_t pts = m_shownPts;
    if (candidate) {
        pts = framePts(candidate.get());
        pixels = m_converter.convert(candidate.get());
    } else {
        pixels = m_shownPixels;
    }
    commit(request, landedTime(exact, target, pts, lo, hi), std::move(pixels), pts);
    releaseWorkers(request);
}

void VideoPlaybackThread::showPausedPicture(MediaTime time)
{
    if (!m_track)
        return;
    // Played from the pictures decoded ahead, the one on screen may be the one already.
    if (m_stale && m_cache && m_shownPts != AV_NOPTS_VALUE) {
        const auto hit = m_cache->pictureAt(MediaDemuxer::timestamp(m_track, time.seconds()));
        if (hit && hit->pts == m_shownPts)
            return;
    }
    PlaybackPipeline::SeekRequest settle;
    settle.time = time;
    m_ownSeekWhilePlaying = false;
    performSeek(settle);
}

void VideoPlaybackThread::releaseWorkers(const PlaybackPipeline::SeekRequest& request)
{
    if (m_cache && request.isExact())
        m_cache->setHeld(false);
}

MediaTime VideoPlaybackThread::landedTime(
    bool exact, MediaTime target, int64_t pts, double lo, double hi) const
{
    if (!exact && pts != AV_NOPTS_VALUE) {
        const double at = MediaDemuxer::seconds(m_track, pts);
        if (at >= lo && at <= hi)
            return frameTime(pts);
    }
    return target;
}

void VideoPlaybackThread::usePreviewSize(Size size)
{
    if (size == m_previewSize)
        return;
    m_previewSize = size;
    if (!m_track)
        return;
    const int width = int(std::lround(size.width)), height = int(std::lround(size.height));
    m_converter.setMaximumSize(width, height);
    m_cacheConverter.setMaximumSize(width, height);
    if (!m_cache && width > 0 && height > 0) {
        std::vector<int64_t> keys;
        const int entries = avformat_index_get_entries_count(m_track);
        for (int i = 0; i < entries; ++i) {
            const AVIndexEntry* entry = avformat_index_get_entry(m_track, i);
            if (entry && (entry->flags & AVINDEX_KEYFRAME))
                keys.push_back(entry->timestamp);
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        if (keys.empty())
            return; // a movie without an index of its key frames: decoding alone serves it
        m_cache = std::make_shared<DecodedFrameCache>(std::move(keys), kDecodeAheadBudget);
        if (m_shownPts != AV_NOPTS_VALUE)
            m_cache->setFocus(m_shownPts);
        m_prefetcher = std::make_unique<FramePrefetcher>(
            m_shared.file, m_cache, FramePrefetcher::defaultWorkerCount());
    }
    if (m_cache)
        m_cache->setPictureSize(width, height);
}

bool VideoPlaybackThread::hasWorkLocked() const
{
    return m_shared.stop || m_shared.pendingSeek || (m_shared.playing && !m_shared.atEnd)
        || (m_shared.showPausedPicture && !m_shared.playing)
        || m_shared.previewSize != m_previewSize;
}

void VideoPlaybackThread::remakeShownPicture()
{
    if (!m_track || !m_shownPixels || m_shownPts == AV_NOPTS_VALUE)
        return;
    const auto [width, height] = VideoFrameConverter::fittedSize(m_pictureWidth, m_pictureHeight,
        int(std::lround(m_previewSize.width)), int(std::lround(m_previewSize.height)));
    // A picture larger than the view paints it at is made again too: the view's scaling down
    // samples it and drops thin lines, where the converter's averaging keeps them.
    if (m_shownPixels->width() == width && m_shownPixels->height() == height)
        return;
    // A seek, playing or a newer size takes over.
    const auto superseded = [this] {
        std::lock_guard lock(m_shared.mutex);
        return hasWorkLocked();
    };
    if (superseded())
        return;
    // Decoded afresh from its key frame. Not drained: the decoder stays where playing goes on.
    const int64_t target = m_shownPts;
    restartAt(MediaDemuxer::seconds(m_track, target));
    beginSeekMode(target);
    m_drainAtTarget = false;
    ff::FramePtr picture;
    for (;;) {
        if (superseded()) {
            m_seekMode = false;
            m_stale = true; // decoding stopped somewhere in between
            return;
        }
        ff::FramePtr frame = nextFrame();
        if (!frame)
            break;
        const int64_t pts = framePts(frame.get());
        if (pts == target) {
            picture = std::move(frame);
            break;
        }
        if (pts > target) {
            m_next = std::move(frame);
            break;
        }
    }
    m_seekMode = false;
    PixelBufferRef pixels = picture ? m_converter.convert(picture.get()) : nullptr;
    if (!pixels) {
        m_stale = true; // the decoder stands past a picture it did not find again
        return;
    }
    std::lock_guard lock(m_shared.mutex);
    if (m_shared.stop || m_shared.pendingSeek || (m_shared.playing && !m_shared.atEnd))
        return;
    publishLocked(pixels, frameTime(target));
    m_shownPixels = std::move(pixels);
}

bool VideoPlaybackThread::landFromCache(const PlaybackPipeline::SeekRequest& request,
    MediaTime target, int64_t targetTs, double lo, double hi, bool mayWait)
{
    if (!m_cache)
        return false;
    const bool exact = request.isExact();
    // An exact seek that the cache cannot answer decodes its picture at once: the workers start
    // nothing new meanwhile, leaving the cores to it (performSeek lets them go on).
    m_cache->setHeld(exact);
    m_cache->setFocus(targetTs);
    const int64_t loTs = MediaDemuxer::timestamp(m_track, lo);
    const int64_t hiTs = MediaDemuxer::timestamp(m_track, hi);
    auto lookUp = [&] {
        return exact ? m_cache->pictureAt(targetTs) : m_cache->pictureWithin(loTs, targetTs, hiTs);
    };
    std::optional<DecodedFrameCache::Hit> hit = lookUp();
    // A tolerant seek (a drag) waits for the workers rather than decode beside them, unless the
    // decoder gets there by going on. An exact one decodes at once: its frame threads are the
    // quicker way to one picture.
    if (!hit && mayWait && !exact && !canDecodeOn(targetTs)) {
        while (!hit && m_cache->isComing(targetTs)) {
            {
                std::unique_lock lock(m_shared.mutex);
                if (m_shared.stop || m_shared.isAbandonedLocked(request.id))
                    return true; // the decoder stands where it stood: nothing to mend
                m_shared.wake.wait_for(lock, std::chrono::milliseconds(2));
            }
            hit = lookUp();
        }
    }
    if (!hit)
        return false;
    m_cache->setHeld(false);
    PixelBufferRef pixels = m_cacheConverter.convert(hit->frame.get());
    if (!pixels)
        return false;
    m_stale = true; // the decoder stays where it stood, away from the picture shown
    commit(request, landedTime(exact, target, hit->pts, lo, hi), std::move(pixels), hit->pts);
    return true;
}

bool VideoPlaybackThread::commit(const PlaybackPipeline::SeekRequest& request, MediaTime time,
    PixelBufferRef pixels, int64_t pts)
{
    std::lock_guard lock(m_shared.mutex);
    const bool abandoned = m_shared.stop
        || (request.id == 0 ? m_shared.pendingSeek.has_value()
                            : m_shared.isAbandonedLocked(request.id));
    if (pixels && pts != AV_NOPTS_VALUE) {
        // Even an abandoned seek leaves the decoder here; the picture only shows when it counts.
        if (!abandoned && pixels != m_shownPixels)
            publishLocked(pixels, frameTime(pts));
        if (!abandoned) {
            m_shownPts = pts;
            m_shownPixels = pixels;
            m_dropped = false;
        } else {
            m_stale = true;
        }
    }
    if (abandoned)
        return false;
    // The thread's own return to the clock's picture while playing leaves the clock and the sound
    // running: held again at the picture's time, it would step back by the time decoding took.
    if (request.id == 0)
        return true;
    m_shared.settledSeekId = request.id;
    m_shared.clock.hold(time);
    m_shared.atEnd = false;
    m_shared.startRunningLocked(time);
    m_shared.events.seekLanded(request.id, time);
    return true;
}

void VideoPlaybackThread::publishLocked(PixelBufferRef pixels, MediaTime time)
{
    auto frame = std::make_shared<VideoFrame>();
    frame->pixels = std::move(pixels);
    frame->time = time;
    {
        std::lock_guard frameLock(m_shared.output->frameMutex);
        m_shared.output->latestFrame = std::move(frame);
    }
    m_lastPublishNs = HostClock::nowNanoseconds();
    if (!m_shared.output->frameNotifyPending.exchange(true))
        m_shared.events.frameShown();
}

// --- playing --------------------------------------------------------------------------------

bool VideoPlaybackThread::waitForClock(double seconds, uint64_t serial)
{
    std::unique_lock lock(m_shared.mutex);
    while (
        !m_shared.stop && m_shared.serial == serial && m_shared.playing && !m_shared.pendingSeek) {
        const double now = m_shared.clock.now().seconds();
        if (now >= seconds)
            return true;
        double waitSeconds = 0.005; // a held clock (sound about to start): look again soon
        if (m_shared.clock.isRunning() && m_shared.rate > 0)
            waitSeconds = std::clamp((seconds - now) / m_shared.rate, 0.0005, 0.05);
        m_shared.wake.wait_for(lock, std::chrono::duration<double>(waitSeconds));
    }
    return false;
}

void VideoPlaybackThread::playStep()
{
    // Every command from here on (a pause, a seek) ends the waits below.
    MediaTime end;
    uint64_t serial = 0;
    Size previewSize;
    {
        std::lock_guard lock(m_shared.mutex);
        end = m_shared.endTimeLocked();
        serial = m_shared.serial;
        previewSize = m_shared.previewSize;
    }
    usePreviewSize(previewSize);
    const double endSeconds = end.isValid() ? end.seconds() : 1e300;

    // Away from the decoder's place, the pictures decoded ahead serve while they last.
    if (m_track && m_stale && playFromCache(end, endSeconds, serial))
        return;
    // The decoder plays on by itself: the workers' CPU is better left to it.
    if (m_cache)
        m_cache->setHeld(!m_stale);
    if (m_track && m_stale) {
        // An abandoned seek left the decoder elsewhere: find the clock's picture again.
        PlaybackPipeline::SeekRequest resync;
        resync.time = m_shared.clock.now();
        m_ownSeekWhilePlaying = true;
        performSeek(resync);
        return;
    }
    ff::FramePtr frame = m_track ? nextFrame() : nullptr;
    const double at = frame ? MediaDemuxer::seconds(m_track, framePts(frame.get())) : 1e300;
    if (!frame || at >= endSeconds) {
        if (frame)
            m_next = std::move(frame);
        finishAtEnd(end, endSeconds, serial);
        return;
    }
    const double late = std::max(0.05, 2 * m_frameDuration);
    if (m_shared.clock.now().seconds() > at + late
        && HostClock::nowNanoseconds() - m_lastPublishNs < 100'000'000) {
        m_dropped = true; // too late to be worth showing; the next one is due
        return;
    }
    PixelBufferRef pixels = m_converter.convert(frame.get());
    const int64_t pts = framePts(frame.get());
    if (!waitForClock(at, serial)) {
        m_next = std::move(frame); // paused or sought: shown later, if at all
        return;
    }
    std::lock_guard lock(m_shared.mutex);
    if (m_shared.pendingSeek || m_shared.stop) {
        m_next = std::move(frame);
        return;
    }
    if (pixels)
        publishLocked(pixels, frameTime(pts));
    m_shownPts = pts;
    m_shownPixels = std::move(pixels);
    m_dropped = false;
}

void VideoPlaybackThread::finishAtEnd(MediaTime end, double endSeconds, uint64_t serial)
{
    if (!waitForClock(endSeconds, serial))
        return;
    std::lock_guard lock(m_shared.mutex);
    if (!m_shared.playing || m_shared.pendingSeek || m_shared.stop)
        return;
    m_shared.atEnd = true;
    m_shared.events.reachedEnd(end);
}

bool VideoPlaybackThread::playFromCache(MediaTime end, double endSeconds, uint64_t serial)
{
    if (!m_cache || m_shownPts == AV_NOPTS_VALUE)
        return false;
    std::optional<DecodedFrameCache::Hit> hit = m_cache->pictureAfter(m_shownPts);
    if (!hit)
        return false;
    double at = MediaDemuxer::seconds(m_track, hit->pts);
    if (at >= endSeconds) {
        finishAtEnd(end, endSeconds, serial);
        return true;
    }
    // Behind the clock: go straight to the picture on screen now.
    const double now = m_shared.clock.now().seconds();
    if (now > at + std::max(0.05, 2 * m_frameDuration)) {
        std::optional<DecodedFrameCache::Hit> current
            = m_cache->pictureAt(MediaDemuxer::timestamp(m_track, now));
        if (current && current->pts > hit->pts) {
            hit = std::move(current);
            at = MediaDemuxer::seconds(m_track, hit->pts);
        }
    }
    m_cache->setFocus(hit->pts);
    PixelBufferRef pixels = m_cacheConverter.convert(hit->frame.get());
    if (!waitForClock(at, serial))
        return true; // paused or sought: the next step starts from there
    std::lock_guard lock(m_shared.mutex);
    if (m_shared.pendingSeek || m_shared.stop)
        return true;
    if (pixels)
        publishLocked(pixels, frameTime(hit->pts));
    m_shownPts = hit->pts;
    m_shownPixels = std::move(pixels);
    m_dropped = false;
    return true;
}

} // namespace qv::platform

#pragma once
// Internal to the platform layer: the video half of a playback pipeline. Its thread
// ("qv-video") opens the movie, shows the first picture (the item is then ready), lands seeks
// and, while playing, shows each picture when the pipeline's clock reaches it.
//
// Seeks: an exact seek shows the picture on screen at the target (the last one that starts at
// or before it); a tolerant one takes the first picture within its window. Decoding starts at
// the key frame at or before the target, or goes on from where it stands when the target lies
// ahead in the same group of pictures; pictures before the target that nothing refers to are
// not decoded at all. The decoder runs on slice threads when the movie codes its pictures in
// several slices (recordings do), else on frame threads; an exact seek that someone waits on
// drains a decoder that holds pictures back (frame threads, or B-frames' reordering) once the
// target's picture is sent, and lands on a picture that starts at the target itself. A newer seek,
// a cancel or a stop abandons a seek between two packets. Pictures before the start of the movie's
// edit (time below 0) are never shown.
//
// With a preview size set, pictures are made at that size, and workers decode the groups of
// pictures around the current time ahead into a cache (FramePrefetcher, DecodedFrameCache): a
// seek the cache answers lands at once, and playing takes its pictures from the cache until it
// runs out, then decodes again: it finds the clock's picture again and plays on from there, leaving
// the clock and the sound running. A pause shows the picture of the time the clock stopped at,
// which playing may not have shown yet (due, or decoded and waiting when playing stopped). The
// first picture is made at the preview size already set; while paused, a new preview size that
// wants a picture of another size than the one on screen makes that picture again at it, leaving
// the clock where it is.
//
// Thread: commands through the pipeline's shared state; the work on its own thread.

#include "platform/ffmpeg/FFmpegHandles.h"
#include "platform/playback/PlaybackPipeline.h"
#include "platform/playback/VideoFrameConverter.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <thread>

namespace qv::platform {

class DecodedFrameCache;
class FramePrefetcher;
class MediaDemuxer;

class VideoPlaybackThread {
public:
    explicit VideoPlaybackThread(PlaybackPipeline::Shared& shared);
    // Joins the thread; the owner sets `stop` first.
    ~VideoPlaybackThread();
    VideoPlaybackThread(const VideoPlaybackThread&) = delete;
    VideoPlaybackThread& operator=(const VideoPlaybackThread&) = delete;

private:
    void run();
    bool open();
    void performSeek(const PlaybackPipeline::SeekRequest& request);
    // Paused at `time` while playing: shows its picture when the one on screen is not it.
    void showPausedPicture(MediaTime time);
    void playStep();
    // Shows the picture after the one on screen from the cache; false when it holds none.
    bool playFromCache(MediaTime end, double endSeconds, uint64_t serial);
    // Waits for the clock to reach the end, then reports it.
    void finishAtEnd(MediaTime end, double endSeconds, uint64_t serial);
    // Follows the preview size the player asked for; the first one starts the workers.
    void usePreviewSize(Size size);
    // Paused: the picture on screen made again at the preview size when that changes its size.
    void remakeShownPicture();
    // Whether the thread has something to do (shared mutex held): stop, seek, play on, show the
    // paused clock's picture, or follow a new preview size.
    bool hasWorkLocked() const;
    // Lands a seek on a picture decoded ahead; with `mayWait`, a tolerant seek waits for the
    // workers while they are on it. False when the cache cannot answer (decode then).
    bool landFromCache(const PlaybackPipeline::SeekRequest& request, MediaTime target,
        int64_t targetTs, double lo, double hi, bool mayWait);
    // Lets the workers go on after an exact seek that held them (see landFromCache).
    void releaseWorkers(const PlaybackPipeline::SeekRequest& request);
    MediaTime landedTime(bool exact, MediaTime target, int64_t pts, double lo, double hi) const;

    // Decoding, in presentation order.
    ff::FramePtr nextFrame();
    bool feed();
    bool readAhead();
    void restartAt(double seconds);
    void beginSeekMode(int64_t targetTs);
    // Reads on until it is known whether the packet just sent is the target's picture.
    bool isLastForTarget(int64_t sentPts);
    bool canDecodeOn(int64_t targetTs);

    bool isAbandoned(uint64_t seekId);
    // Waits until the clock reaches `seconds`; false when a command since `serial` came first.
    bool waitForClock(double seconds, uint64_t serial);
    bool commit(const PlaybackPipeline::SeekRequest& request, MediaTime time, PixelBufferRef pixels,
        int64_t pts);
    void publishLocked(PixelBufferRef pixels, MediaTime time);
    MediaTime frameTime(int64_t pts) const;
    static int64_t framePts(const AVFrame* frame);

    PlaybackPipeline::Shared& m_shared;
    std::unique_ptr<MediaDemuxer> m_demuxer;
    AVStream* m_track = nullptr;
    ff::CodecContextPtr m_decoder;
    VideoFrameConverter m_converter;
    VideoFrameConverter m_cacheConverter; // the cache's pictures are of another size
    Size m_previewSize;
    int m_pictureWidth = 0, m_pictureHeight = 0; // a whole picture, turned upright
    std::shared_ptr<DecodedFrameCache> m_cache;
    std::unique_ptr<FramePrefetcher> m_prefetcher; // its workers fill m_cache
    ff::PacketPtr m_packet { av_packet_alloc() };

    std::deque<ff::PacketPtr> m_lookahead; // read, not yet sent to the decoder
    bool m_demuxerDone = false;
    bool m_flushSent = false;
    bool m_seekMode = false;
    bool m_drainAtTarget = false; // the seek under way drains the decoder once the target is sent
    int64_t m_targetTs = 0;
    int64_t m_bestAtOrBelow = AV_NOPTS_VALUE; // latest picture start at or before the target
    int64_t m_lastKeyDts = AV_NOPTS_VALUE; // decode time of the last key frame read
    ff::FramePtr m_next; // decoded, not yet shown
    int64_t m_shownPts = AV_NOPTS_VALUE;
    PixelBufferRef m_shownPixels;
    bool m_stale = true; // the decoder stands somewhere the shown picture does not tell
    bool m_dropped = false; // a late picture was passed over since the last one shown
    // The thread's own seek (id 0) under way: back to the clock's picture while playing, or to the
    // paused clock's picture; the other state abandons it.
    bool m_ownSeekWhilePlaying = true;
    double m_frameDuration = 1.0 / 30;
    double m_reorderSeconds = 0; // how far a picture's decode time may precede its time
    int64_t m_lastPublishNs = 0;

    std::thread m_thread;
};

} // namespace qv::platform

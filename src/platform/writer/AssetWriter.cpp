#include "platform/writer/AssetWriter.h"

#include "platform/ffmpeg/FFmpegHandles.h"
#include "platform/ffmpeg/MediaLogging.h"
#include "platform/writer/AudioTrackEncoder.h"
#include "platform/writer/AvioFileOutput.h"
#include "platform/writer/MovieRewrite.h"
#include "platform/writer/PictureThinning.h"
#include "platform/writer/VideoTrackEncoder.h"
#include "platform/writer/YuvFrameConverter.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qv::platform {

namespace {

// Each input's queue is bounded in buffers and in bytes: thirty-two 4K frames would be 1 GB.
// A buffer is always taken into an empty queue, however large, so none is refused for good.
// A live picture is counted at its BGRA size until it is converted ahead of the encoder, then
// at its 4:2:0 size: 96 MiB hold 12 BGRA pictures at 1080p or 31 converted ones (half a second
// at 60 fps), and at 4K the picture being encoded, one being converted and the new one. An
// export's picture comes converted and counts at its 4:2:0 size, within the export's own
// smaller bound (VideoTrackSettings::queueBytes).
// Sound is bounded by its bytes (8 MB: 20 s of 48 kHz stereo): a sound server hands over a few
// milliseconds at a time, and a refused buffer is sound lost, so a count would let a writer
// held up for a few hundred milliseconds by a loaded machine cut holes into the track.
constexpr int kVideoQueueCapacity = 32;
constexpr int kAudioQueueCapacity = 16384;
constexpr size_t kVideoQueueBytes = size_t { 96 } << 20;
constexpr size_t kAudioQueueBytes = size_t { 8 } << 20;
// A fragmented movie's header waits for a first packet of every track. An audio track that has
// nothing to give (a silent or suspended source) would hold every fragment in memory until the
// finish: once the others have written this much, or this long, it starts with silence.
constexpr size_t kHeaderWaitBytes = kAudioQueueBytes;
constexpr int64_t kHeaderWaitSeconds = 3;
// Audio further than this from where its stamps place it is moved there (silence, or the
// overlap cut): the captures stamp contiguous buffers to the sample, so anything beyond
// rounding is a real gap (a pause, a restart, lost data) and is followed exactly.
constexpr double kAudioResyncSeconds = 0.002;

// A file beyond RLIMIT_FSIZE must be a write error, not a killed process.
void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current { };
        if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGXFSZ, SIG_IGN);
        // The libraries' own chatter (encoder statistics) is not ours to print.
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_ERROR);
    });
}

AVCodecID videoCodecId(VideoCodecType codec)
{
    switch (codec) {
    case VideoCodecType::h264:
        return AV_CODEC_ID_H264;
    case VideoCodecType::hevc:
    case VideoCodecType::hevcWithAlpha:
        return AV_CODEC_ID_HEVC;
    case VideoCodecType::proRes4444:
        return AV_CODEC_ID_PRORES;
    }
    return AV_CODEC_ID_NONE;
}

AVCodecID audioCodecId(AudioCodecType codec)
{
    switch (codec) {
    case AudioCodecType::aac:
        return AV_CODEC_ID_AAC;
    case AudioCodecType::alac:
        return AV_CODEC_ID_ALAC;
    case AudioCodecType::flac:
        return AV_CODEC_ID_FLAC;
    case AudioCodecType::opus:
        return AV_CODEC_ID_OPUS;
    }
    return AV_CODEC_ID_NONE;
}

bool containerTakes(ContainerType type, AVCodecID id)
{
    // The sound-only muxers name no codec list to ask.
    if (type == ContainerType::flac)
        return id == AV_CODEC_ID_FLAC;
    if (type == ContainerType::ogg)
        return id == AV_CODEC_ID_OPUS || id == AV_CODEC_ID_FLAC;
    // The QuickTime muxer lists Opus and FLAC but refuses them when writing the header.
    if (type == ContainerType::quickTime && (id == AV_CODEC_ID_OPUS || id == AV_CODEC_ID_FLAC))
        return false;
    const AVOutputFormat* format = av_guess_format(containerFormatName(type), nullptr, nullptr);
    return format && avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 1;
}

size_t payloadBytes(const SampleBuffer& buffer)
{
    if (const auto& pixels = buffer.pixelBuffer())
        return pixels->byteCount();
    if (const auto& pcm = buffer.pcm())
        return static_cast<size_t>(std::max<int64_t>(pcm->frameLength, 0))
            * static_cast<size_t>(std::max(pcm->channelCount, 0)) * sizeof(float);
    return 0;
}

// The bytes of a converted picture's planes.
size_t pictureBytes(const YuvFrame& picture)
{
    const auto rows = static_cast<size_t>(picture.height());
    return static_cast<size_t>(picture.stride(0)) * rows
        + 2 * static_cast<size_t>(picture.stride(1)) * ((rows + 1) / 2);
}

} // namespace

struct AssetWriter::Impl {
    struct Input {
        bool isVideo = false;
        VideoTrackSettings videoSettings;
        AudioTrackSettings audioSettings;
        // The encoders and the converter live until the writer's threads are done with them.
        std::unique_ptr<VideoTrackEncoder> video;
        std::unique_ptr<AudioTrackEncoder> audio;
        std::string encoderName; // the FFmpeg encoder of a video input, kept past its release
        // A live picture's conversion, on the converting thread ahead of the encoder.
        std::unique_ptr<YuvFrameConverter> converter;
        AVStream* stream = nullptr;
        // Encoding-thread state.
        int64_t lastVideoPts = INT64_MIN;
        // The latest video packet, written once the next one says how long it lasts.
        ff::PacketPtr heldVideo;
        bool audioStarted = false;
        std::atomic<uint64_t> written { 0 };
        // Shared state (guarded by mutex).
        // The encoder time of the latest picture queued: one not after it would be dropped.
        int64_t lastQueuedVideoPts = INT64_MIN;
        int pending = 0;
        size_t pendingBytes = 0;
        size_t lastBytes = 0; // the latest buffer's size: whether one more like it fits
        bool finished = false;
        // Pictures still in the queue (pending also counts the one being encoded), and the
        // encoder time of the last one the writer thread took: what thinning works with.
        int waiting = 0;
        std::optional<int64_t> lastTakenVideoPts;
        std::atomic<uint64_t> thinned { 0 };

        bool hasRoomFor(size_t bytes) const
        {
            if (pending == 0)
                return true;
            const size_t videoBytes = videoSettings.queueBytes > 0
                ? std::min(videoSettings.queueBytes, kVideoQueueBytes)
                : kVideoQueueBytes;
            return pending < (isVideo ? kVideoQueueCapacity : kAudioQueueCapacity)
                && pendingBytes + bytes <= (isVideo ? videoBytes : kAudioQueueBytes);
        }
    };
    // Audio is encoded on its own thread ahead of the muxer, so the encoder of the video
    // (the costly part) is not kept waiting; its packets are written in the buffer's turn.
    struct AudioJob {
        int input = -1;
        SampleBufferRef buffer;
        std::vector<ff::PacketPtr> packets;
        std::optional<AssetWriterError> error;
        bool done = false; // guarded by mutex
    };
    // A live picture converted ahead of the encoder, on a thread of its own, so the encoder's
    // calls (x265's wait for its frame threads, the costly part) never wait on a conversion.
    struct ConversionJob {
        int input = -1;
        SampleBufferRef buffer; // BGRA, until converted
        std::shared_ptr<const YuvFrame> picture;
        size_t bytes = 0; // what it holds, as counted in its queue (guarded by mutex)
        std::optional<AssetWriterError> error;
        // Guarded by mutex: taken by the converting thread, converted, let go by thinning.
        bool converting = false;
        bool done = false;
        bool dropped = false;
    };
    struct Item {
        int input;
        SampleBufferRef buffer;
        size_t bytes = 0;
        // Or a picture converted already, at its time.
        std::shared_ptr<const YuvFrame> picture;
        MediaTime pictureTime;
        // A picture's encoder time, from its queueing on.
        int64_t pts = 0;
        // An audio buffer's encoding, shared with the audio thread.
        std::shared_ptr<AudioJob> audio;
        // A live picture's conversion, shared with the converting thread.
        std::shared_ptr<ConversionJob> conversion;

        bool isReady() const
        {
            return (!audio || audio->done) && (!conversion || conversion->done);
        }
        size_t heldBytes() const { return conversion ? conversion->bytes : bytes; }
    };

    std::filesystem::path url;
    ContainerType container;
    Layout layout = Layout::crashSafe;
    ff::OutputFormatPtr format;
    AvioFileOutput file;
    std::vector<std::unique_ptr<Input>> inputs;
    std::atomic<bool> createdFile { false };

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Item> queue;
    std::condition_variable audioWake;
    std::deque<std::shared_ptr<AudioJob>> audioJobs;
    bool audioEnd = false;
    std::condition_variable conversionWake;
    std::deque<std::shared_ptr<ConversionJob>> conversionJobs;
    bool conversionEnd = false;
    bool busy = false;
    bool finishRequested = false;
    bool stopRequested = false;
    std::atomic<bool> stopping { false }; // stopRequested, for the finish's rewrite to poll
    bool workerDone = false;
    std::atomic<Status> status { Status::unknown };
    std::optional<AssetWriterError> error;
    MediaTime sessionStart;
    std::atomic<uint64_t> refused { 0 };
    // Writer thread: what the other tracks wrote while an audio track had no packet yet.
    bool headerWaiting = true;
    size_t bytesWhileWaiting = 0;
    std::thread worker;
    // One joiner at a time: a cancel may come while another thread waits in finishWriting.
    std::mutex joinMutex;

    // Frames the writer could not keep up with are lost to the movie; say so once, at the end.
    void logRefusals() const
    {
        if (const uint64_t count = refused.load(); count > 0)
            qCWarning(lcMedia) << "The movie writer refused" << count
                               << "buffers because an input's queue was full:" << url.c_str();
        uint64_t thinned = 0;
        for (const auto& in : inputs)
            thinned += in->thinned;
        if (thinned > 0)
            qCWarning(lcMedia) << "The movie writer let" << thinned
                               << "pictures go, evenly spread, to keep pace with the capture:"
                               << url.c_str();
    }

    void fail(const AssetWriterError& e)
    {
        std::lock_guard lock(mutex);
        if (status == Status::failed || status == Status::cancelled)
            return;
        error = e;
        status = Status::failed;
        qCWarning(lcMedia) << "Movie writer failed:" << e.what();
    }

    AssetWriterError writeError(int rc)
    {
        if (file.lastErrno != 0)
            return AssetWriterError::fromErrno("Cannot write", file.lastErrno, url);
        return AssetWriterError::fromAVError("Cannot write", rc, url);
    }

    // An export's audio is encoded on a thread of its own; a recording's on the writer thread,
    // in the order it came, as the fragments expect.
    bool encodesAudioApart() const
    {
        return layout == Layout::fastStart
            && std::any_of(
                inputs.begin(), inputs.end(), [](const auto& in) { return !in->isVideo; });
    }

    // Queues `item` (mutex held); an export's audio buffer also goes to the audio thread, a
    // live picture to the converting thread.
    void pushLocked(Item item)
    {
        Input& in = *inputs[static_cast<size_t>(item.input)];
        if (!in.isVideo && layout == Layout::fastStart) {
            item.audio = std::make_shared<AudioJob>();
            item.audio->input = item.input;
            item.audio->buffer = item.buffer;
            audioJobs.push_back(item.audio);
        }
        if (in.converter && item.buffer && item.buffer->pixelBuffer()) {
            item.pictureTime = item.buffer->presentationTime();
            item.conversion = std::make_shared<ConversionJob>();
            item.conversion->input = item.input;
            item.conversion->buffer = std::move(item.buffer);
            item.conversion->bytes = item.bytes;
            conversionJobs.push_back(item.conversion);
        }
        ++in.waiting;
        queue.push_back(std::move(item));
    }

    void wakeThreads()
    {
        wake.notify_one();
        audioWake.notify_one();
        conversionWake.notify_one();
    }

    // Lets one of the pictures waiting on `in` go (mutex held), so that one at `incoming` finds
    // room; false when none waits.
    bool thinLocked(Input& in, int64_t incoming)
    {
        std::vector<int64_t> times;
        std::vector<std::deque<Item>::iterator> places;
        for (auto it = queue.begin(); it != queue.end(); ++it)
            if (inputs[static_cast<size_t>(it->input)].get() == &in) {
                times.push_back(it->pts);
                places.push_back(it);
            }
        if (times.empty())
            return false;
        const auto victim
            = places[PictureThinning::pictureToDrop(times, in.lastTakenVideoPts, incoming)];
        --in.pending;
        --in.waiting;
        if (auto& job = victim->conversion) {
            job->dropped = true;
            // A picture being converted is let go, and its bytes counted off, once that ends.
            if (!job->converting) {
                in.pendingBytes -= std::min(in.pendingBytes, job->bytes);
                job->buffer.reset();
            }
        } else {
            in.pendingBytes -= std::min(in.pendingBytes, victim->bytes);
        }
        queue.erase(victim);
        ++in.thinned;
        return true;
    }

    // The first item that can be written (mutex held): an audio buffer or a picture still being
    // encoded or converted lets what is behind it on other inputs go first; each input keeps its
    // own order.
    std::deque<Item>::iterator nextWritableLocked()
    {
        std::vector<bool> held(inputs.size(), false);
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            const auto index = static_cast<size_t>(it->input);
            if (held[index])
                continue;
            if (it->isReady())
                return it;
            held[index] = true;
        }
        return queue.end();
    }

    // Queues `item`, waiting while its input's queue is full.
    bool enqueueWaiting(Item item, bool video, const std::atomic<bool>* stop)
    {
        Impl& d = *this;
        const int input = item.input;
        if (input < 0 || input >= static_cast<int>(d.inputs.size()))
            return false;
        // Counted in bytes as append counts them: a reader that outruns the encoder waits
        // for room rather than holding up to the count's thousands of buffers, or 32 converted
        // pictures (400 MB at 4K).
        item.bytes = item.buffer ? payloadBytes(*item.buffer)
            : item.picture       ? pictureBytes(*item.picture)
                                 : 0;
        {
            std::unique_lock lock(d.mutex);
            auto& in = *d.inputs[static_cast<size_t>(input)];
            const auto stopped = [&] {
                return d.stopRequested || d.finishRequested || in.finished
                    || d.status != Status::writing || (stop && stop->load());
            };
            // The external stop flag has no way to wake us: look at it a few times a second.
            while (!stopped() && !in.hasRoomFor(item.bytes))
                d.idle.wait_for(lock, std::chrono::milliseconds(50));
            if (stopped() || !d.sessionStart.isValid() || in.isVideo != video)
                return false;
            if (video) {
                const auto pts = d.takesPictureAt(
                    in, item.picture ? item.pictureTime : item.buffer->presentationTime());
                if (!pts)
                    return false;
                item.pts = *pts;
            }
            ++in.pending;
            in.pendingBytes += item.bytes;
            in.lastBytes = item.bytes;
            d.pushLocked(std::move(item));
        }
        d.wakeThreads();
        return true;
    }

    // A picture's packet lasts until the next picture's decoding time. The encoder can only
    // guess (one frame at the nominal rate), and a fragmented movie's reader places each
    // fragment after its predecessor's last sample by that length: live pictures come at
    // uneven times, and fragments cut beside sound, so a guess moved pictures by up to several
    // frames. Each video packet is therefore held until the next one gives its real length.
    void writePacket(Input& in, const AVCodecContext* codec, AVPacket* packet)
    {
        if (!in.isVideo) {
            writeOut(in, codec, packet);
            return;
        }
        if (auto& held = in.heldVideo) {
            if (held->dts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE
                && packet->dts > held->dts)
                held->duration = packet->dts - held->dts;
            writeOut(in, codec, held.get());
            av_packet_unref(held.get());
        } else {
            held.reset(av_packet_alloc());
            if (!held)
                throw writeError(AVERROR(ENOMEM));
        }
        av_packet_move_ref(in.heldVideo.get(), packet);
    }

    // The last picture has no next one: it keeps the encoder's length for it, one frame at the
    // set rate. That is the interval the capture stamps each picture with, and a recording stops
    // within it of its last picture, so the picture ends with the capture's last slot, as the
    // sound does. (The span before it would stretch a last picture after a stall past the end.)
    void writeHeldVideo(Input& in)
    {
        if (!in.heldVideo || !in.heldVideo->data)
            return;
        writeOut(in, in.video->context(), in.heldVideo.get());
        av_packet_unref(in.heldVideo.get());
    }

    void writeOut(Input& in, const AVCodecContext* codec, AVPacket* packet)
    {
        av_packet_rescale_ts(packet, codec->time_base, in.stream->time_base);
        packet->stream_index = in.stream->index;
        const size_t bytes = static_cast<size_t>(std::max(packet->size, 0));
        const double seconds = packet->pts == AV_NOPTS_VALUE
            ? 0.0
            : static_cast<double>(packet->pts) * av_q2d(in.stream->time_base);
        int rc = av_write_frame(format.get(), packet);
        if (rc < 0 || format->pb->error < 0)
            throw writeError(rc < 0 ? rc : format->pb->error);
        ++in.written;
        if (headerWaiting) {
            bytesWhileWaiting += bytes;
            startTracksWithNothingToGive(seconds);
        }
    }

    // The muxer writes a fragmented movie's header, and with it every fragment, only once each
    // track has a packet. An audio track still empty after the others wrote their bound starts
    // with a packet of silence at file time 0; sound that comes later follows it in its place.
    void startTracksWithNothingToGive(double writtenSeconds)
    {
        if (layout != Layout::crashSafe)
            return;
        const bool waiting = std::any_of(inputs.begin(), inputs.end(),
            [](const auto& in) { return !in->isVideo && in->written == 0; });
        if (!waiting) {
            headerWaiting = false;
            return;
        }
        if (bytesWhileWaiting < kHeaderWaitBytes && writtenSeconds < kHeaderWaitSeconds)
            return;
        headerWaiting = false;
        for (auto& in : inputs) {
            if (in->isVideo || in->written > 0)
                continue;
            const auto sink = [&](AVPacket* p) { writePacket(*in, in->audio->context(), p); };
            const int frame = std::max(in->audio->context()->frame_size, 1024);
            // An encoder's priming holds its first frames back: a few are enough.
            for (int i = 0; i < 8 && in->written == 0; ++i)
                in->audio->pushSilence(frame, sink);
            in->audioStarted = true;
        }
    }

    // The encoder's time of a picture shown at `time`, none before the session.
    std::optional<int64_t> encoderTime(MediaTime time) const
    {
        const MediaTime relative = time - sessionStart;
        if (!relative.isValid() || relative < MediaTime::zero())
            return std::nullopt;
        return relative.convertScale(VideoTrackEncoder::kTimeBase.den).value();
    }

    // Whether a picture at `time` may be queued on `in` (mutex held): the encoder needs
    // strictly rising times, so one not after the last queued is refused here, where the
    // caller hears of it, rather than dropped by the writer thread.
    std::optional<int64_t> queueableTime(const Input& in, MediaTime time) const
    {
        const auto pts = encoderTime(time);
        if (!pts || *pts <= in.lastQueuedVideoPts)
            return std::nullopt;
        return pts;
    }

    // The same, noting the picture as queued: its encoder time.
    std::optional<int64_t> takesPictureAt(Input& in, MediaTime time)
    {
        const auto pts = queueableTime(in, time);
        if (pts)
            in.lastQueuedVideoPts = *pts;
        return pts;
    }

    // The encoder's time of a picture shown at `time`; none for a time before the session or
    // not after the last (the encoder needs strictly rising times).
    std::optional<int64_t> videoPts(Input& in, MediaTime time)
    {
        const auto pts = encoderTime(time);
        if (!pts || *pts <= in.lastVideoPts)
            return std::nullopt;
        in.lastVideoPts = *pts;
        return pts;
    }

    void process(Input& in, const Item& item)
    {
        if (in.isVideo) {
            const auto sink = [&](AVPacket* p) { writePacket(in, in.video->context(), p); };
            if (item.conversion) {
                if (item.conversion->error)
                    throw *item.conversion->error;
                if (const auto pts = videoPts(in, item.pictureTime))
                    in.video->encode(*item.conversion->picture, *pts, sink);
            } else if (item.picture) {
                if (const auto pts = videoPts(in, item.pictureTime))
                    in.video->encode(*item.picture, *pts, sink);
            } else if (item.buffer->pixelBuffer()) {
                if (const auto pts = videoPts(in, item.buffer->presentationTime()))
                    in.video->encode(*item.buffer->pixelBuffer(), *pts, sink);
            }
            return;
        }
        // A recording's audio is encoded here, straight into the file; an export's was encoded
        // by the audio thread, and its packets go into the file now.
        if (!item.audio) {
            encodeAudio(
                in, *item.buffer, [&](AVPacket* p) { writePacket(in, in.audio->context(), p); });
            return;
        }
        if (item.audio->error)
            throw *item.audio->error;
        for (const auto& packet : item.audio->packets)
            writePacket(in, in.audio->context(), packet.get());
    }

    // Encodes `buffer` at its place in the track, handing its packets to `sink`.
    void encodeAudio(
        Input& in, const SampleBuffer& buffer, const AudioTrackEncoder::PacketSink& sink)
    {
        const MediaTime start = sessionStart;
        const auto& pcm = buffer.pcm();
        if (!pcm || !pcm->isValid())
            return;
        const double rate = in.audio->sampleRate();
        const MediaTime relative = buffer.presentationTime() - start;
        if (!relative.isValid())
            return;
        const int64_t position = std::llround(relative.seconds() * rate);
        const double inputPerOutput = pcm->sampleRate / rate;
        int64_t skip = 0;
        const int64_t tolerance = static_cast<int64_t>(rate * kAudioResyncSeconds);
        if (!in.audioStarted) {
            // Every audio track starts at file time 0; audio that begins later is preceded
            // by silence, audio from before the session start is cut.
            if (position < 0)
                skip = std::llround(static_cast<double>(-position) * inputPerOutput);
            else if (position > 0)
                in.audio->pushSilence(position, sink);
            if (skip >= pcm->frameLength)
                return;
            in.audioStarted = true;
        } else {
            const int64_t gap = position - in.audio->position();
            if (gap > tolerance)
                in.audio->pushSilence(gap, sink); // samples lost upstream: keep sync
            else if (gap < -tolerance)
                skip = std::llround(static_cast<double>(-gap) * inputPerOutput); // overlap
        }
        in.audio->push(*pcm, skip, sink);
    }

    void finishFile()
    {
        for (auto& in : inputs) {
            auto sink = [&](AVPacket* p) {
                writePacket(*in, in->isVideo ? in->video->context() : in->audio->context(), p);
            };
            if (in->isVideo) {
                in->video->flush(sink);
                writeHeldVideo(*in);
            } else
                in->audio->flush(sink);
        }
        int rc = av_write_trailer(format.get());
        if (rc < 0 || format->pb->error < 0)
            throw writeError(rc < 0 ? rc : format->pb->error);
        avio_flush(format->pb);
        if (format->pb->error < 0)
            throw writeError(format->pb->error);
        if (layout == Layout::fastStart) {
            // The muxer already moved the index to the front; the file is ordinary.
            const int fd = file.fd;
            if (fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL)
                throw AssetWriterError::fromErrno("Cannot write", errno, url);
            file.close();
            format->pb = nullptr;
            return;
        }
        file.close();
        format->pb = nullptr;

        // The fragmented file is complete and plays: whatever stops the rewrite keeps it.
        if (auto problem = MovieRewrite::lackOfRoom(url)) {
            qCWarning(lcMedia) << "Keeping the fragmented movie" << url.c_str() << "because"
                               << problem->c_str();
            return;
        }
        // Rewrite into a temporary file beside it, then replace the fragmented file.
        const auto temp = MovieRewrite::temporaryNameFor(url);
        auto problem = MovieRewrite::run(url, temp, container, stopping);
        if (problem || stopping.load()) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            if (problem && !stopping.load())
                qCWarning(lcMedia) << "Keeping the fragmented movie" << url.c_str()
                                   << "because it could not be rewritten:" << problem->what();
            return;
        }
        if (::rename(temp.c_str(), url.c_str()) != 0) {
            const int err = errno;
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            qCWarning(lcMedia) << "Keeping the fragmented movie" << url.c_str() << ":"
                               << std::strerror(err);
        }
    }

    // The audio thread: encodes the audio buffers in the order they were appended, until the
    // writer stops or has muxed everything.
    void runAudio()
    {
        pthread_setname_np(pthread_self(), "qv-writer-audio");
        for (;;) {
            std::shared_ptr<AudioJob> job;
            {
                std::unique_lock lock(mutex);
                audioWake.wait(
                    lock, [&] { return stopRequested || audioEnd || !audioJobs.empty(); });
                if (stopRequested || audioJobs.empty())
                    return;
                job = std::move(audioJobs.front());
                audioJobs.pop_front();
            }
            if (status == Status::writing) {
                try {
                    encodeAudio(
                        *inputs[static_cast<size_t>(job->input)], *job->buffer, [&](AVPacket* p) {
                            ff::PacketPtr copy(av_packet_clone(p));
                            if (!copy)
                                throw AssetWriterError(
                                    AssetWriterError::Code::encoderFailed, "Out of memory");
                            job->packets.push_back(std::move(copy));
                        });
                } catch (const AssetWriterError& e) {
                    job->error = e;
                }
            }
            job->buffer.reset();
            {
                std::lock_guard lock(mutex);
                job->done = true;
            }
            wake.notify_all();
        }
    }

    // The converting thread: converts the live pictures in the order they were queued, ahead of
    // the writer thread, until the writer stops or has encoded everything. A picture let go
    // meanwhile is skipped, or its conversion thrown away.
    void runConversion()
    {
        pthread_setname_np(pthread_self(), "qv-writer-video");
        for (;;) {
            std::shared_ptr<ConversionJob> job;
            {
                std::unique_lock lock(mutex);
                conversionWake.wait(lock,
                    [&] { return stopRequested || conversionEnd || !conversionJobs.empty(); });
                if (stopRequested || conversionJobs.empty())
                    return;
                job = std::move(conversionJobs.front());
                conversionJobs.pop_front();
                if (job->dropped)
                    continue;
                job->converting = true;
            }
            Input& in = *inputs[static_cast<size_t>(job->input)];
            const PixelBuffer& pixels = *job->buffer->pixelBuffer();
            auto picture = in.converter->convert(pixels.data(), pixels.stride(), pixels.width(),
                pixels.height(), in.video->width(), in.video->height());
            job->buffer.reset(); // back to the capture's pool
            {
                std::lock_guard lock(mutex);
                if (!picture)
                    job->error = AssetWriterError(
                        AssetWriterError::Code::encoderFailed, "Cannot convert a frame");
                const size_t bytes = picture ? pictureBytes(*picture) : 0;
                in.pendingBytes -= std::min(in.pendingBytes, job->bytes);
                if (!job->dropped)
                    in.pendingBytes += bytes;
                job->bytes = bytes;
                job->picture = job->dropped ? nullptr : std::move(picture);
                job->converting = false;
                job->done = true;
            }
            wake.notify_all();
            idle.notify_all();
        }
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "qv-writer");
        std::thread audioThread;
        if (encodesAudioApart())
            audioThread = std::thread([this] { runAudio(); });
        std::thread conversionThread;
        if (std::any_of(inputs.begin(), inputs.end(),
                [](const auto& in) { return in->converter != nullptr; }))
            conversionThread = std::thread([this] { runConversion(); });
        for (;;) {
            Item item;
            {
                std::unique_lock lock(mutex);
                auto next = queue.end();
                wake.wait(lock, [&] {
                    next = nextWritableLocked();
                    return stopRequested || (finishRequested && queue.empty())
                        || next != queue.end();
                });
                if (stopRequested)
                    break;
                if (next == queue.end()) // finish requested and everything written
                    break;
                item = std::move(*next);
                queue.erase(next);
                Input& taken = *inputs[static_cast<size_t>(item.input)];
                --taken.waiting;
                if (taken.isVideo)
                    taken.lastTakenVideoPts = item.pts;
                busy = true;
            }
            Input& in = *inputs[static_cast<size_t>(item.input)];
            if (status == Status::writing) {
                try {
                    process(in, item);
                } catch (const AssetWriterError& e) {
                    fail(e);
                }
            }
            item.buffer.reset();
            item.picture.reset();
            {
                std::lock_guard lock(mutex);
                --in.pending;
                in.pendingBytes -= std::min(in.pendingBytes, item.heldBytes());
                busy = false;
            }
            item.conversion.reset();
            idle.notify_all();
        }
        // Every picture was converted (or the writer stops).
        if (conversionThread.joinable()) {
            {
                std::lock_guard lock(mutex);
                conversionEnd = true;
            }
            conversionWake.notify_all();
            conversionThread.join();
        }
        // Every audio buffer was muxed (or the writer stops): the audio encoders are ours now.
        if (audioThread.joinable()) {
            {
                std::lock_guard lock(mutex);
                audioEnd = true;
            }
            audioWake.notify_all();
            audioThread.join();
        }
        bool finishing = false;
        {
            std::lock_guard lock(mutex);
            finishing = finishRequested && !stopRequested;
        }
        if (finishing && status == Status::writing) {
            try {
                finishFile();
                std::lock_guard lock(mutex);
                // A cancel that came first wins: the file is not declared finished.
                if (status == Status::writing && !stopRequested)
                    status = Status::completed;
            } catch (const AssetWriterError& e) {
                fail(e);
            }
        }
        std::lock_guard lock(mutex);
        workerDone = true;
        idle.notify_all();
    }

    // Waits for the encoding thread, then lets go of the file and of the encoders. Any thread,
    // any number of times.
    void joinWorker()
    {
        std::lock_guard lock(joinMutex);
        if (worker.joinable())
            worker.join();
        if (format)
            format->pb = nullptr;
        file.close();
        releaseEncoders();
    }

    // The encoders, the live pictures' converter and the pools they keep serve the file alone:
    // they go once no thread of the writer runs, not with the writer, which its owner may keep
    // after the finish for its counts (at 1080p a finished recording's x265 held about 260 MB
    // and its converter's pool 90 MB until the next recording replaced the writer). Closed
    // outside the lock, since closing an encoder joins its threads.
    void releaseEncoders()
    {
        std::vector<std::unique_ptr<VideoTrackEncoder>> videos;
        std::vector<std::unique_ptr<AudioTrackEncoder>> audios;
        std::vector<std::unique_ptr<YuvFrameConverter>> converters;
        {
            std::lock_guard lock(mutex);
            for (auto& in : inputs) {
                videos.push_back(std::move(in->video));
                audios.push_back(std::move(in->audio));
                converters.push_back(std::move(in->converter));
                in->heldVideo.reset();
            }
        }
    }

    void stopWorker()
    {
        {
            std::lock_guard lock(mutex);
            stopRequested = true;
            stopping = true;
            queue.clear();
            audioJobs.clear();
            conversionJobs.clear();
            for (auto& in : inputs) {
                in->pending = 0;
                in->pendingBytes = 0;
                in->waiting = 0;
            }
        }
        wake.notify_all();
        idle.notify_all();
        audioWake.notify_all();
        conversionWake.notify_all();
        joinWorker();
    }
};

std::string AssetWriter::statusText(Status status)
{
    switch (status) {
    case Status::unknown:
        return "unknown";
    case Status::writing:
        return "writing";
    case Status::completed:
        return "completed";
    case Status::failed:
        return "failed";
    case Status::cancelled:
        return "cancelled";
    }
    return "unknown";
}

AssetWriter::AssetWriter(std::filesystem::path outputURL, ContainerType container, Layout layout)
    : m_impl(std::make_unique<Impl>())
{
    initialiseOnce();
    m_impl->url = std::move(outputURL);
    m_impl->container = container;
    // A sound-only file has no fragments and no index to move: it is written straight.
    m_impl->layout = isMovieContainer(container) ? layout : Layout::fastStart;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(m_impl->url, ec)))
        throw AssetWriterError(AssetWriterError::Code::fileExists,
            "The file \"" + m_impl->url.string() + "\" already exists");
    AVFormatContext* ctx = nullptr;
    int rc = avformat_alloc_output_context2(
        &ctx, nullptr, containerFormatName(container), m_impl->url.c_str());
    if (rc < 0 || !ctx)
        throw AssetWriterError::fromAVError("Cannot create", rc, m_impl->url);
    // FLAC and Opus in MPEG-4 have published mappings that this FFmpeg still calls
    // experimental; players read them.
    ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    m_impl->format.reset(ctx);
}

AssetWriter::~AssetWriter()
{
    m_impl->stopWorker();
}

bool AssetWriter::canAddVideoInput(const VideoTrackSettings& settings) const
{
    return containerTakes(m_impl->container, videoCodecId(settings.codec));
}

bool AssetWriter::canAddAudioInput(const AudioTrackSettings& settings) const
{
    return containerTakes(m_impl->container, audioCodecId(settings.codec));
}

int AssetWriter::addVideoInput(const VideoTrackSettings& settings)
{
    if (m_impl->status != Status::unknown)
        throw AssetWriterError(AssetWriterError::Code::invalidState,
            "Cannot add an input while " + statusText(m_impl->status));
    if (!canAddVideoInput(settings))
        throw AssetWriterError(AssetWriterError::Code::cannotAddInput,
            std::string("The ") + containerFormatName(m_impl->container)
                + " container does not take this video codec");
    // The export profile asks for the software encoder's constant quality.
    auto choice = settings.constantRateFactor ? EncoderProbe::chooseVideoEncoder(settings, {})
                                              : EncoderProbe::chooseVideoEncoder(settings);
    if (!choice)
        throw AssetWriterError(
            AssetWriterError::Code::cannotAddInput, "No encoder here writes this video codec");
    auto input = std::make_unique<Impl::Input>();
    input->isVideo = true;
    input->videoSettings = settings;
    const bool globalHeader = m_impl->format->oformat->flags & AVFMT_GLOBALHEADER;
    try {
        input->video = std::make_unique<VideoTrackEncoder>(settings, *choice, globalHeader);
    } catch (const AssetWriterError&) {
        // The hardware encoder opened in the probe but not now: software, where this FFmpeg
        // has an encoder for the codec; else the hardware's error stands.
        const auto software
            = choice->renderNode ? EncoderProbe::chooseVideoEncoder(settings, {}) : std::nullopt;
        if (!software)
            throw;
        input->video = std::make_unique<VideoTrackEncoder>(settings, *software, globalHeader);
    }
    // A live recording's pictures are converted ahead of the encoder, on a thread of their own.
    if (settings.realTime && input->video->takesConvertedFrames())
        input->converter = std::make_unique<YuvFrameConverter>();
    // A live recording's first frames must not wait on the software encoders' start-up; the
    // warm-up's pictures never reach the file. They go through the live pictures' converter,
    // which so has its first picture's memory too.
    const std::string encoder = input->video->context()->codec->name;
    input->encoderName = encoder;
    if (settings.realTime && (encoder == "libx264" || encoder == "libx265")) {
        if (input->converter) {
            const PixelBuffer black(input->video->width(), input->video->height());
            const auto blank = input->converter->convert(black.data(), black.stride(),
                black.width(), black.height(), black.width(), black.height());
            if (!blank)
                throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
            input->video->warmUp(blank.get());
        } else {
            input->video->warmUp();
        }
    }
    AVStream* stream = avformat_new_stream(m_impl->format.get(), nullptr);
    if (!stream)
        throw AssetWriterError(AssetWriterError::Code::cannotAddInput, "Out of memory");
    avcodec_parameters_from_context(stream->codecpar, input->video->context());
    stream->time_base = input->video->context()->time_base;
    stream->avg_frame_rate = input->video->context()->framerate;
    input->stream = stream;
    m_impl->inputs.push_back(std::move(input));
    return static_cast<int>(m_impl->inputs.size()) - 1;
}

int AssetWriter::addAudioInput(const AudioTrackSettings& settings)
{
    if (m_impl->status != Status::unknown)
        throw AssetWriterError(AssetWriterError::Code::invalidState,
            "Cannot add an input while " + statusText(m_impl->status));
    if (!canAddAudioInput(settings))
        throw AssetWriterError(AssetWriterError::Code::cannotAddInput,
            std::string("The ") + containerFormatName(m_impl->container)
                + " container does not take this audio codec");
    auto input = std::make_unique<Impl::Input>();
    input->audioSettings = settings;
    const bool globalHeader = m_impl->format->oformat->flags & AVFMT_GLOBALHEADER;
    input->audio = std::make_unique<AudioTrackEncoder>(settings, globalHeader);
    AVStream* stream = avformat_new_stream(m_impl->format.get(), nullptr);
    if (!stream)
        throw AssetWriterError(AssetWriterError::Code::cannotAddInput, "Out of memory");
    avcodec_parameters_from_context(stream->codecpar, input->audio->context());
    stream->time_base = input->audio->context()->time_base;
    input->stream = stream;
    m_impl->inputs.push_back(std::move(input));
    return static_cast<int>(m_impl->inputs.size()) - 1;
}

std::string AssetWriter::videoEncoderName(int input) const
{
    if (input < 0 || input >= static_cast<int>(m_impl->inputs.size()))
        return {};
    return m_impl->inputs[static_cast<size_t>(input)]->encoderName;
}

bool AssetWriter::startWriting()
{
    Impl& d = *m_impl;
    if (d.status != Status::unknown)
        throw AssetWriterError(AssetWriterError::Code::invalidState,
            "Cannot start writing while " + statusText(d.status));
    if (!d.file.open(d.url)) {
        d.fail(d.file.lastErrno == EEXIST
                ? AssetWriterError(AssetWriterError::Code::fileExists,
                    "The file \"" + d.url.string() + "\" already exists")
                : AssetWriterError::fromErrno("Cannot create", d.file.lastErrno, d.url));
        return false;
    }
    d.createdFile = true;
    d.format->pb = d.file.io;
    d.format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    AVDictionary* options = nullptr;
    if (d.layout == Layout::fastStart) {
        if (isMovieContainer(d.container))
            av_dict_set(&options, "movflags", "+faststart", 0);
        const int rc = avformat_write_header(d.format.get(), &options);
        av_dict_free(&options);
        if (rc < 0 || d.format->pb->error < 0) {
            d.fail(d.writeError(rc < 0 ? rc : d.format->pb->error));
            return false;
        }
        d.status = Status::writing;
        d.worker = std::thread([&d] { d.run(); });
        return true;
    }
    // Fragments of about a second, each written out as it completes.
    // delay_moov writes the header with the first fragment, once the tracks' first times are
    // known, so encoder delay (B-frames, AAC priming) goes into edit lists instead of
    // shifting one track against the other.
    av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
    av_dict_set(&options, "frag_duration", "1000000", 0);
    av_dict_set(&options, "min_frag_duration", "900000", 0);
    const int rc = avformat_write_header(d.format.get(), &options);
    av_dict_free(&options);
    if (rc < 0 || d.format->pb->error < 0) {
        d.fail(d.writeError(rc < 0 ? rc : d.format->pb->error));
        return false;
    }
    avio_flush(d.format->pb);
    d.status = Status::writing;
    d.worker = std::thread([&d] { d.run(); });
    return true;
}

void AssetWriter::startSession(MediaTime sourceTime)
{
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->sessionStart.isValid())
        m_impl->sessionStart = sourceTime;
}

bool AssetWriter::isReadyForMoreMediaData(int input) const
{
    Impl& d = *m_impl;
    if (input < 0 || input >= static_cast<int>(d.inputs.size()) || d.status != Status::writing)
        return false;
    std::lock_guard lock(d.mutex);
    const auto& in = *d.inputs[static_cast<size_t>(input)];
    // A live picture finds room by letting a waiting one go.
    const bool thins = in.isVideo && in.videoSettings.thinsWhenBehind && in.waiting > 0;
    return !in.finished && !d.finishRequested && (in.hasRoomFor(in.lastBytes) || thins);
}

bool AssetWriter::append(int input, SampleBufferRef buffer)
{
    Impl& d = *m_impl;
    if (!buffer || input < 0 || input >= static_cast<int>(d.inputs.size())
        || d.status != Status::writing)
        return false;
    {
        std::lock_guard lock(d.mutex);
        auto& in = *d.inputs[static_cast<size_t>(input)];
        // Also under the lock: once the writer stops, its encoders and converter go.
        if (in.finished || d.finishRequested || d.status != Status::writing
            || !d.sessionStart.isValid() || in.isVideo != buffer->isVideo())
            return false;
        const size_t bytes = payloadBytes(*buffer);
        Impl::Item item { input, nullptr, bytes };
        if (in.isVideo) {
            const auto pts = d.queueableTime(in, buffer->presentationTime());
            if (!pts)
                return false;
            if (in.videoSettings.thinsWhenBehind)
                while (!in.hasRoomFor(bytes) && d.thinLocked(in, *pts)) { }
            item.pts = *pts;
        }
        if (!in.hasRoomFor(bytes)) {
            ++d.refused;
            return false;
        }
        if (in.isVideo)
            in.lastQueuedVideoPts = item.pts;
        ++in.pending;
        in.pendingBytes += bytes;
        in.lastBytes = bytes;
        item.buffer = std::move(buffer);
        d.pushLocked(std::move(item));
    }
    d.wakeThreads();
    return true;
}

bool AssetWriter::appendWaiting(int input, SampleBufferRef buffer, const std::atomic<bool>* stop)
{
    if (!buffer)
        return false;
    const bool video = buffer->isVideo();
    return m_impl->enqueueWaiting(Impl::Item { input, std::move(buffer) }, video, stop);
}

bool AssetWriter::appendWaiting(int input, std::shared_ptr<const YuvFrame> picture, MediaTime pts,
    const std::atomic<bool>* stop)
{
    if (!picture || !pts.isValid())
        return false;
    return m_impl->enqueueWaiting(
        Impl::Item { input, nullptr, 0, std::move(picture), pts }, true, stop);
}

uint64_t AssetWriter::writtenPacketCount(int input) const
{
    if (input < 0 || input >= static_cast<int>(m_impl->inputs.size()))
        return 0;
    return m_impl->inputs[static_cast<size_t>(input)]->written.load();
}

void AssetWriter::markAsFinished(int input)
{
    std::lock_guard lock(m_impl->mutex);
    if (input >= 0 && input < static_cast<int>(m_impl->inputs.size()))
        m_impl->inputs[static_cast<size_t>(input)]->finished = true;
}

bool AssetWriter::finishWriting()
{
    Impl& d = *m_impl;
    {
        std::lock_guard lock(d.mutex);
        const Status status = d.status;
        if (status == Status::unknown || status == Status::cancelled || status == Status::completed)
            throw AssetWriterError(AssetWriterError::Code::invalidState,
                "Cannot finish writing while " + statusText(status));
        d.finishRequested = true;
    }
    d.wake.notify_all();
    d.joinWorker();
    d.logRefusals();
    return d.status == Status::completed;
}

void AssetWriter::cancelWriting()
{
    Impl& d = *m_impl;
    bool finished = false;
    {
        std::lock_guard lock(d.mutex);
        // A finished movie is the recording itself: a cancel after the finish leaves it.
        // Otherwise the status says "cancelled" before anyone waiting for the thread hears.
        finished = d.status == Status::completed;
        if (!finished)
            d.status = Status::cancelled;
    }
    d.stopWorker();
    if (!finished && d.createdFile.exchange(false)) {
        std::error_code ignored;
        std::filesystem::remove(d.url, ignored);
    }
}

AssetWriter::Status AssetWriter::status() const
{
    return m_impl->status;
}

std::optional<AssetWriterError> AssetWriter::error() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->error;
}

const std::filesystem::path& AssetWriter::outputURL() const
{
    return m_impl->url;
}

uint64_t AssetWriter::refusedBufferCount() const
{
    return m_impl->refused;
}

uint64_t AssetWriter::thinnedPictureCount(int input) const
{
    if (input < 0 || input >= static_cast<int>(m_impl->inputs.size()))
        return 0;
    return m_impl->inputs[static_cast<size_t>(input)]->thinned.load();
}

} // namespace qv::platform

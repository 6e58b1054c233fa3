#include "platform/playback/AudioPlaybackThread.h"

#include "platform/audio/AudioCaptureError.h"
#include "platform/audio/PulseConnection.h"
#include "platform/core/HostClock.h"
#include "platform/ffmpeg/FFmpegHandles.h"
#include "platform/ffmpeg/MediaDemuxer.h"
#include "platform/ffmpeg/MediaLogging.h"
#include "platform/playback/AssetAudioMixReader.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::platform {

namespace {

// Target of the stream's buffer: long enough to ride out a busy machine; a pause or a seek
// corks it and a seek flushes it, so neither is heard late.
constexpr pa_usec_t kBufferUs = 250'000;
// Decoding starts this far before a seek target, so the decoder has settled when it reaches it.
constexpr double kPlaybackPreRollSeconds = 0.1;

void signalLoop(pa_stream*, int, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

void signalLoopOnRequest(pa_stream*, size_t, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

void streamStateChanged(pa_stream*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

void logNoServerOnce(const std::string& reason)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        qCWarning(lcMedia).noquote() << "No audio output (" << QString::fromStdString(reason)
                                     << "): players keep time by the monotonic clock";
    });
}

} // namespace

// Everything the thread owns while it plays: the decoder side and the server's stream.
struct AudioPlaybackThread::Stream {
    std::unique_ptr<MediaDemuxer> demuxer;
    AVStream* track = nullptr;
    ff::CodecContextPtr decoder;
    ff::SwrPtr resampler;
    ff::PacketPtr packet { av_packet_alloc() };
    ff::FramePtr frame { av_frame_alloc() };
    int rate = 0;
    int channels = 0;
    pa_sample_spec sampleFormat {};
    pa_stream* stream = nullptr;
    PulseConnection* connection = nullptr;

    // The current stretch of sound: which media time its first written sample has and where that
    // sample lies on the stream's own clock.
    double segmentStart = 0;
    pa_usec_t segmentBaseUs = 0;
    int64_t writtenFrames = 0;
    bool segmentValid = false;
    bool decoderDone = false;
    bool sentFlush = false;
    double dropBefore = 0;
    double endSeconds = 1e300;
    std::vector<float> pending; // interleaved, converted, not yet written
    // An audio mix (a package's tracks) is heard instead of the file's own track.
    std::unique_ptr<AssetAudioMixReader> mix;
    int64_t mixLeft = 0; // frames of the mix still to be heard in this stretch

    ~Stream()
    {
        if (stream && connection) {
            PulseConnection::Lock lock(*connection);
            closeStream();
        }
    }

    // Disconnects and drops the playback stream, its callbacks first. The caller holds the
    // loop's lock.
    void closeStream()
    {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_latency_update_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    bool waitOp(pa_operation* op) { return connection->waitFor(op); }

    // Decodes until `frames` converted frames are pending or the track (or the stretch) ends.
    void decode(size_t frames)
    {
        if (mix) {
            decodeMix(frames);
            return;
        }
        while (pending.size() < frames * channels && !decoderDone) {
            int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == 0) {
                take(frame.get());
                av_frame_unref(frame.get());
                continue;
            }
            if (rc == AVERROR(EAGAIN)) {
                if (sentFlush) {
                    decoderDone = true;
                    break;
                }
                if (demuxer->read(packet.get())) {
                    avcodec_send_packet(decoder.get(), packet.get());
                } else {
                    avcodec_send_packet(decoder.get(), nullptr);
                    sentFlush = true;
                }
                continue;
            }
            decoderDone = true; // the end, or a decoder that gave up
        }
    }

    void decodeMix(size_t frames)
    {
        while (pending.size() < frames * channels && !decoderDone) {
            const int64_t count = std::min<int64_t>(mixLeft, rate / 10);
            const AudioPCMBufferRef chunk = count > 0 ? mix->next(count) : nullptr;
            if (!chunk) {
                decoderDone = true; // the end of the stretch, or a track that cannot be read
                break;
            }
            const float* left = chunk->channel(0);
            const float* right = chunk->channel(1);
            for (int64_t i = 0; i < count; ++i) {
                pending.push_back(left[i]);
                pending.push_back(right[i]);
            }
            mixLeft -= count;
        }
    }

    void take(const AVFrame* f)
    {
        int64_t pts = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE || f->nb_samples <= 0)
            return;
        const double start = MediaDemuxer::seconds(track, pts);
        if (start >= endSeconds) {
            decoderDone = true;
            return;
        }
        std::vector<float> out(static_cast<size_t>(f->nb_samples) * channels);
        uint8_t* outPlanes[1] = { reinterpret_cast<uint8_t*>(out.data()) };
        int converted = swr_convert(resampler.get(), outPlanes, f->nb_samples,
            const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (converted <= 0)
            return;
        int64_t first = 0;
        if (start < dropBefore)
            first = std::llround((dropBefore - start) * rate);
        int64_t last = converted;
        if (start + double(converted) / rate > endSeconds)
            last = std::max<int64_t>(0, std::llround((endSeconds - start) * rate));
        if (first >= last)
            return;
        pending.insert(
            pending.end(), out.begin() + first * channels, out.begin() + last * channels);
    }
};

AudioPlaybackThread::AudioPlaybackThread(PlaybackPipeline::Shared& shared)
    : m_shared(shared)
{
    m_thread = std::thread([this] { run(); });
}

AudioPlaybackThread::~AudioPlaybackThread()
{
    requestStop();
    if (m_thread.joinable())
        m_thread.join();
}

void AudioPlaybackThread::requestStop()
{
    m_stop = true;
    wake();
}

void AudioPlaybackThread::playLocked(MediaTime from, uint64_t generation, bool resume)
{
    {
        std::lock_guard lock(m_commandMutex);
        m_command.play = true;
        m_command.from = from;
        m_command.generation = generation;
        m_command.resume = resume;
        ++m_command.serial;
    }
    wake();
}

void AudioPlaybackThread::pauseLocked()
{
    {
        std::lock_guard lock(m_commandMutex);
        if (!m_command.play)
            return;
        m_command.play = false;
        ++m_command.serial;
    }
    wake();
}

void AudioPlaybackThread::setVolume(float volume)
{
    m_volume = volume;
    {
        std::lock_guard lock(m_commandMutex);
        ++m_command.serial;
    }
    wake();
}

AudioPlaybackThread::Command AudioPlaybackThread::command()
{
    std::lock_guard lock(m_commandMutex);
    return m_command;
}

void AudioPlaybackThread::wake()
{
    if (m_connected.load()) {
        PulseConnection::Lock lock(*m_connection);
        pa_threaded_mainloop_signal(m_connection->loop(), 0);
    }
}

void AudioPlaybackThread::run()
{
    pthread_setname_np(pthread_self(), "qv-audio");
    Stream s;
    auto giveUp = [this] {
        m_state = State::unavailable;
        // A play that waited for the sound to start now runs on the monotonic clock.
        std::lock_guard lock(m_shared.mutex);
        Command cmd = command();
        if (m_shared.playing && m_shared.rate > 0 && cmd.play
            && m_shared.clock.generation() == cmd.generation)
            m_shared.clock.run(m_shared.clock.now(), m_shared.rate);
    };

    try {
        s.demuxer = std::make_unique<MediaDemuxer>(m_shared.file, &m_stop, false);
        s.track = s.demuxer->audioStream();
        if (!s.track) {
            giveUp();
            return;
        }
        s.demuxer->keepOnly(s.track);
        s.decoder = MediaDemuxer::openDecoder(s.track, 1, false);
    } catch (const MediaFailure&) {
        giveUp(); // the video thread reports what is wrong with the file
        return;
    }
    s.rate = s.decoder->sample_rate;
    s.channels = std::min(2, std::max(1, s.decoder->ch_layout.nb_channels));
    if (s.rate <= 0) {
        giveUp();
        return;
    }
    {
        SwrContext* swr = nullptr;
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, s.channels);
        int rc = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, s.rate,
            &s.decoder->ch_layout, s.decoder->sample_fmt, s.rate, 0, nullptr);
        s.resampler.reset(swr);
        if (rc < 0 || swr_init(swr) < 0) {
            giveUp();
            return;
        }
    }
    if (const auto mixAsset = Asset::make(m_shared.mix)) {
        try {
            s.mix = std::make_unique<AssetAudioMixReader>(*mixAsset, &m_stop);
        } catch (const MediaFailure&) {
            giveUp();
            return;
        }
        s.rate = AssetAudioMixReader::kSampleRate;
        s.channels = 2;
    }

    try {
        m_connection = std::make_unique<PulseConnection>("quorvantelis player");
    } catch (const AudioCaptureError& error) {
        logNoServerOnce(error.what());
        giveUp();
        return;
    }
    s.connection = m_connection.get();
    s.sampleFormat
        = { PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(s.rate), static_cast<uint8_t>(s.channels) };
    {
        PulseConnection::Lock lock(*m_connection);
        pa_channel_map map;
        pa_channel_map_init_auto(&map, s.channels, PA_CHANNEL_MAP_DEFAULT);
        s.stream = pa_stream_new(m_connection->context(), "Playback", &s.sampleFormat, &map);
        bool ok = s.stream != nullptr;
        if (ok) {
            pa_stream_set_state_callback(s.stream, &streamStateChanged, m_connection->loop());
            pa_stream_set_write_callback(s.stream, &signalLoopOnRequest, m_connection->loop());
            // Each timing update wakes the thread too: the end of the sound is noticed even when
            // the server asks for nothing more.
            pa_stream_set_latency_update_callback(
                s.stream, &streamStateChanged, m_connection->loop());
            pa_buffer_attr attr;
            attr.maxlength = static_cast<uint32_t>(-1);
            attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kBufferUs, &s.sampleFormat));
            attr.prebuf = static_cast<uint32_t>(-1);
            attr.minreq = static_cast<uint32_t>(-1);
            attr.fragsize = static_cast<uint32_t>(-1);
            // The buffer is ours alone: asked to adjust the latency, the server takes the
            // sink's share out of it (145 ms were left of 250, and a loaded machine that kept
            // this thread waiting longer left the sink without).
            auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED
                | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
            ok = pa_stream_connect_playback(s.stream, nullptr, &attr, flags, nullptr, nullptr) >= 0;
            while (ok && !m_stop) {
                pa_stream_state_t state = pa_stream_get_state(s.stream);
                if (state == PA_STREAM_READY)
                    break;
                if (!PA_STREAM_IS_GOOD(state)) {
                    ok = false;
                    break;
                }
                pa_threaded_mainloop_wait(m_connection->loop());
            }
        }
        if (!ok)
            logNoServerOnce(m_connection->lastError());
        if (!ok || m_stop) {
            if (s.stream)
                s.closeStream();
        }
    }
    if (!s.stream) {
        giveUp();
        return;
    }
    m_connected = true;
    m_state = State::ready;

    uint64_t handled = 0;
    uint64_t generation = 0;
    MediaTime playedFrom; // where the latest play started (or resumed)
    bool anchored = false; // the clock runs for this play
    bool onHostClock = false; // and runs on the monotonic clock, past the sound
    bool triggered = false; // the last of the sound was sent off to play
    bool playing = false;
    bool corked = true;
    float appliedVolume = 1.0f;
    while (!m_stop) {
        Command cmd = command();
        if (cmd.serial != handled) {
            handled = cmd.serial;
            if (m_volume.load() != appliedVolume) {
                appliedVolume = m_volume.load();
                PulseConnection::Lock lock(*m_connection);
                pa_cvolume volume;
                pa_cvolume_set(&volume, s.channels, pa_sw_volume_from_linear(appliedVolume));
                if (pa_operation* op = pa_context_set_sink_input_volume(m_connection->context(),
                        pa_stream_get_index(s.stream), &volume, nullptr, nullptr))
                    pa_operation_unref(op);
            }
            if (!cmd.play && playing) {
                PulseConnection::Lock lock(*m_connection);
                s.waitOp(pa_stream_cork(s.stream, 1, &signalLoop, m_connection->loop()));
                corked = true;
                playing = false;
            } else if (cmd.play && (!playing || cmd.generation != generation)) {
                generation = cmd.generation;
                playedFrom = cmd.from;
                anchored = onHostClock = triggered = false;
                bool resume = cmd.resume && s.segmentValid && corked;
                if (!resume) {
                    // A new stretch: silence what is queued, then fill from the target.
                    {
                        PulseConnection::Lock lock(*m_connection);
                        s.waitOp(pa_stream_cork(s.stream, 1, &signalLoop, m_connection->loop()));
                        s.waitOp(pa_stream_flush(s.stream, &signalLoop, m_connection->loop()));
                        s.waitOp(pa_stream_update_timing_info(
                            s.stream, &signalLoop, m_connection->loop()));
                        const pa_timing_info* info = pa_stream_get_timing_info(s.stream);
                        s.segmentBaseUs
                            = info && !info->write_index_corrupt && info->write_index >= 0
                            ? pa_bytes_to_usec(
                                static_cast<uint64_t>(info->write_index), &s.sampleFormat)
                            : 0;
                    }
                    {
                        std::lock_guard lock(m_shared.mutex);
                        MediaTime end = m_shared.endTimeLocked();
                        s.endSeconds = end.isValid() ? end.seconds() : 1e300;
                    }
                    s.segmentStart = cmd.from.seconds();
                    s.dropBefore = s.segmentStart;
                    s.writtenFrames = 0;
                    s.pending.clear();
                    s.decoderDone = false;
                    s.sentFlush = false;
                    avcodec_flush_buffers(s.decoder.get());
                    s.demuxer->seek(
                        s.track, std::max(0.0, s.segmentStart - kPlaybackPreRollSeconds));
                    if (s.mix) {
                        // The mix ends with its first track, also before the movie's end is known.
                        const MediaTime length = s.mix->duration();
                        const double end = std::min(
                            s.endSeconds, length.isValid() ? length.seconds() : s.endSeconds);
                        s.mix->seek(s.segmentStart);
                        s.mixLeft
                            = end < 1e9 ? std::llround((end - s.segmentStart) * s.rate) : INT64_MAX;
                    }
                    s.segmentValid = true;
                }
                corked = true;
                playing = true;
            }
        }

        if (!playing) {
            PulseConnection::Lock lock(*m_connection);
            while (!m_stop && command().serial == handled)
                pa_threaded_mainloop_wait(m_connection->loop());
            continue;
        }

        // Top the stream up, then uncork it if a pause or a new stretch corked it.
        size_t writable = 0;
        {
            PulseConnection::Lock lock(*m_connection);
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s.stream))) {
                logNoServerOnce("the playback stream failed");
                break;
            }
            writable = pa_stream_writable_size(s.stream);
        }
        const size_t frameBytes = sizeof(float) * static_cast<size_t>(s.channels);
        if (writable >= frameBytes && !(s.decoderDone && s.pending.empty())) {
            size_t frames = writable / frameBytes;
            s.decode(frames);
            size_t available = std::min(frames, s.pending.size() / static_cast<size_t>(s.channels));
            if (available > 0) {
                PulseConnection::Lock lock(*m_connection);
                pa_stream_write(s.stream, s.pending.data(), available * frameBytes, nullptr, 0,
                    PA_SEEK_RELATIVE);
                s.pending.erase(s.pending.begin(),
                    s.pending.begin() + static_cast<ptrdiff_t>(available * s.channels));
                s.writtenFrames += static_cast<int64_t>(available);
            }
        }
        PulseConnection::Lock lock(*m_connection);
        if (corked) {
            s.waitOp(pa_stream_cork(s.stream, 0, &signalLoop, m_connection->loop()));
            corked = false;
        }
        // The sample being heard gives the clock; once the last written one has been heard,
        // the clock runs on by itself.
        pa_usec_t heard = 0;
        const pa_usec_t endUs
            = s.segmentBaseUs + static_cast<pa_usec_t>(s.writtenFrames * 1'000'000 / s.rate);
        // Until the server says the stream plays, its time stands at the stretch's start (or is a
        // guess made before its latency is known): the clock keeps holding there.
        const pa_timing_info* timing = pa_stream_get_timing_info(s.stream);
        const bool heardNow = timing && timing->playing;
        if (!onHostClock && heardNow && pa_stream_get_time(s.stream, &heard) >= 0
            && heard > s.segmentBaseUs && heard < endUs) {
            const double media
                = s.segmentStart + static_cast<double>(heard - s.segmentBaseUs) / 1e6;
            anchored |= m_shared.clock.anchor(
                generation, MediaTime::fromSeconds(media), HostClock::nowNanoseconds(), 1.0);
        }
        if (s.decoderDone && s.pending.empty()) {
            // The last of the sound is written: a tail shorter than the stream's buffer would
            // wait for more before it plays.
            if (!triggered) {
                s.waitOp(pa_stream_trigger(s.stream, &signalLoop, m_connection->loop()));
                triggered = true;
            }
            // Nothing left that anchors this play (a play from past the end of the sound, or a
            // tail not yet heard): the clock runs on the monotonic clock from where the play
            // began, and stays on it until the next play.
            if (!anchored && !heardNow)
                anchored = onHostClock = m_shared.clock.anchor(
                    generation, playedFrom, HostClock::nowNanoseconds(), 1.0);
        }
        if (command().serial == handled && !m_stop) {
            if (pa_stream_writable_size(s.stream) < frameBytes
                || (s.decoderDone && s.pending.empty()))
                pa_threaded_mainloop_wait(m_connection->loop());
        }
    }
    if (!m_stop)
        giveUp();
}

} // namespace qv::platform

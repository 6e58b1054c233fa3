/*
 * Decodes one or more audio streams into a single stereo mix. The constructor opens a Track per
 * stream, each with its own demuxer, codec and sample buffer. seek() sets m_position and restarts
 * the tracks there; next() then has each track fill() its buffer up to the end of the chunk and
 * mixInto() the output, before m_position moves on. read() is a seek() followed by next() in a
 * loop. Positions are samples at kSampleRate counted from time zero.
 */
#include "platform/playback/AssetAudioMixReader.h"

#include "platform/ffmpeg/MediaDemuxer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

namespace qv::platform {

namespace {

constexpr std::int64_t kChunk = 4800; // 0.1 s
constexpr std::int64_t kReanchor = 2400; // a timestamp 50 ms off the running position
// Decoding starts this far before a place read from, so the decoder's overlap from the frame
// before is there when it reaches the place (what comes before it is dropped).
constexpr double kMixPreRollSeconds = 0.1;

} // namespace

// Everything one stream needs to decode on its own. `left` and `right` keep equal lengths, and
// index i in them is mix position bufferStart + i.
struct AssetAudioMixReader::Track {
    std::unique_ptr<MediaDemuxer> demuxer;
    ff::CodecContextPtr codec;
    ff::SwrPtr swr;
    ff::PacketPtr packet;
    ff::FramePtr frame;
    AVStream* stream = nullptr;
    std::vector<float> left, right; // samples from `bufferStart` on
    std::int64_t bufferStart = 0;
    // Where the next converted samples go. It runs on by sample count and gives way to a timestamp
    // only past kReanchor.
    std::int64_t nextPosition = 0;
    bool anchored = false;
    bool draining = false;
    bool ended = false;

    std::int64_t bufferEnd() const { return bufferStart + std::int64_t(left.size()); }

    // Empties the buffers at `start`, which makes place() drop the pre-roll decoded ahead of it.
    void restart(std::int64_t start)
    {
        left.clear();
        right.clear();
        bufferStart = start;
        anchored = false;
        draining = false;
        ended = false;
        // Flushing drops frames from the old place and lets a codec that was drained to its end
        // take packets again.
        avcodec_flush_buffers(codec.get());
        // A resampler can hold back samples between calls; a new one keeps those of the old place
        // out of the new.
        swr.reset();
    }

    bool ensureResampler()
    {
        if (swr)
            return true;
        SwrContext* raw = nullptr;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout input {};
        // A codec that names no channels is taken as stereo; one that gives only a count gets the
        // default layout for that count.
        if (codec->ch_layout.nb_channels > 0)
            av_channel_layout_copy(&input, &codec->ch_layout);
        else
            av_channel_layout_default(&input, 2);
        if (input.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&input, input.nb_channels);
        const int rc = swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLTP, kSampleRate, &input,
            codec->sample_fmt, codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&input);
        if (rc < 0 || !raw || swr_init(raw) < 0) {
            swr_free(&raw);
            return false;
        }
        swr.reset(raw);
        return true;
    }

    // Appends converted samples that begin at `position`, dropping what lies before the buffer
    // or overlaps its end, filling a gap with silence.
    void place(std::int64_t position, const float* l, const float* r, std::int64_t count)
    {
        // With the buffer ending at 48000, a block of 1115 samples at 47000 skips 1000 and appends
        // 115. A block wholly before the end has skip >= count and adds nothing.
        std::int64_t skip = std::max<std::int64_t>(0, bufferEnd() - position);
        skip = std::max(skip, bufferStart - position);
        if (position > bufferEnd()) {
            left.resize(static_cast<std::size_t>(position - bufferStart), 0.f);
            right.resize(left.size(), 0.f);
        }
        for (std::int64_t i = skip; i < count; ++i) {
            left.push_back(l[i]);
            right.push_back(r[i]);
        }
    }

    // Decodes until the buffer reaches `upTo` or the track ends; false on a failure.
    bool fill(std::int64_t upTo, std::string& error, const std::atomic<bool>* cancel)
    {
        while (!ended && bufferEnd() < upTo) {
            // A cancel leaves `error` empty, which is how next() tells it from a failure.
            if (cancel && cancel->load())
                return false;
            int rc = avcodec_receive_frame(codec.get(), frame.get());
            if (rc == 0) {
                if (!ensureResampler()) {
                    error = "Cannot convert the audio";
                    return false;
                }
                const std::int64_t ts = frame->best_effort_timestamp;
                const double rate = kSampleRate;
                // Timestamps become mix positions: 1024 in a 1/44100 time base gives 1024 / 44100
                // * 48000, rounded to 1115.
                const std::int64_t stamped = ts == AV_NOPTS_VALUE
                    ? nextPosition
                    : std::llround(double(ts) * av_q2d(stream->time_base) * rate);
                // Small differences are ignored, so rounding in the stamps does not cut or pad the
                // sound at each frame. At 48000, a stamp of 48500 is passed over, while 51000
                // moves the position and place() puts in 3000 samples of silence.
                if (!anchored || std::llabs(stamped - nextPosition) > kReanchor)
                    nextPosition = stamped;
                anchored = true;
                // An upper bound, since resampling changes the count and the resampler may still
                // hold earlier input.
                const int capacity = swr_get_out_samples(swr.get(), frame->nb_samples) + 32;
                std::vector<float> l(static_cast<std::size_t>(capacity)), r(l.size());
                uint8_t* out[2] = { reinterpret_cast<uint8_t*>(l.data()),
                    reinterpret_cast<uint8_t*>(r.data()) };
                const int converted = swr_convert(swr.get(), out, capacity,
                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                av_frame_unref(frame.get());
                if (converted < 0) {
                    error = "Cannot convert the audio: " + ff::errorText(converted);
                    return false;
                }
                place(nextPosition, l.data(), r.data(), converted);
                nextPosition += converted;
                continue;
            }
            if (rc == AVERROR_EOF) {
                ended = true;
                break;
            }
            if (rc != AVERROR(EAGAIN)) {
                error = "Cannot decode the audio: " + ff::errorText(rc);
                return false;
            }
            if (draining) {
                ended = true;
                break;
            }
            if (!demuxer->read(packet.get())) {
                const int problem = demuxer->readError();
                // A cancel can also make the read fail, so it is checked before the failure is
                // reported as an error.
                if (cancel && cancel->load())
                    return false;
                if (problem != AVERROR_EOF) {
                    error = "Cannot read the audio: " + ff::errorText(problem);
                    return false;
                }
                // The null packet starts draining: the codec hands out the frames it still holds,
                // then reports the end.
                avcodec_send_packet(codec.get(), nullptr);
                draining = true;
                continue;
            }
            avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
        }
        return true;
    }

    // Adds the samples [from, from + count) at `gain` to the mix and lets go of them.
    void mixInto(std::int64_t from, std::int64_t count, float* l, float* r, float gain)
    {
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t at = from + i - bufferStart;
            if (at >= 0 && at < std::int64_t(left.size())) {
                l[i] += gain * left[static_cast<std::size_t>(at)];
                r[i] += gain * right[static_cast<std::size_t>(at)];
            }
        }
        // For a chunk of 4800 from 4800 and 6000 buffered samples, 4800 go and 1200 stay, now
        // starting at 9600.
        const std::int64_t drop
            = std::clamp<std::int64_t>(from + count - bufferStart, 0, std::int64_t(left.size()));
        left.erase(left.begin(), left.begin() + drop);
        right.erase(right.begin(), right.begin() + drop);
        bufferStart += drop;
        // A track that ran short has an empty buffer here; moving its start on keeps it in step
        // with the others, and samples arriving late for this chunk are dropped.
        if (bufferStart < from + count)
            bufferStart = from + count;
    }
};

AssetAudioMixReader::AssetAudioMixReader(const Asset& asset, const std::atomic<bool>* cancel)
    : m_mix(asset.audioMix())
    , m_cancel(cancel)
{
    if (m_mix) {
        for (const auto& file : m_mix->files()) {
            // Each file of a mix must have audio, so that track numbers and the mix's gain numbers
            // stay the same.
            if (openTrack(file, 0) == 0)
                throw MediaFailure(MediaError::fromFFmpeg(AVERROR_STREAM_NOT_FOUND));
        }
        return;
    }
    // One opening of the file per track, so each track reads at its own pace.
    for (std::size_t index = 0; index < openTrack(asset.url(), index); ++index) { }
}

// The constructor's loop relies on the returned count: a file with two tracks is opened for 0, 1
// and 2, and the last call adds nothing and ends the loop.
std::size_t AssetAudioMixReader::openTrack(const std::filesystem::path& file, std::size_t index)
{
    auto demuxer = std::make_unique<MediaDemuxer>(file, m_cancel);
    // Taken before the index check, so a movie without audio still gets its duration.
    if (m_tracks.empty())
        m_duration = demuxer->duration();
    const auto audio = demuxer->audioStreams();
    if (index >= audio.size())
        return audio.size();
    auto track = std::make_unique<Track>();
    track->stream = audio[index];
    demuxer->keepOnly(track->stream);
    track->codec = MediaDemuxer::openDecoder(track->stream, 1, false);
    track->packet.reset(av_packet_alloc());
    track->frame.reset(av_frame_alloc());
    if (!track->packet || !track->frame)
        throw MediaFailure(MediaError::fromFFmpeg(AVERROR(ENOMEM)));
    track->demuxer = std::move(demuxer);
    m_tracks.push_back(std::move(track));
    return audio.size();
}

AssetAudioMixReader::~AssetAudioMixReader() = default;

int AssetAudioMixReader::trackCount() const
{
    return static_cast<int>(m_tracks.size());
}

bool AssetAudioMixReader::read(double start, std::int64_t samples, const Sink& sink)
{
    seek(start);
    for (std::int64_t done = 0; done < samples;) {
        // 10000 samples go out as 4800, 4800 and 400.
        const std::int64_t count = std::min(kChunk, samples - done);
        auto chunk = next(count);
        if (!chunk || !sink(std::move(chunk)))
            return false;
        done += count;
    }
    return true;
}

void AssetAudioMixReader::seek(double start)
{
    // NaN and infinity count as 0, as they have no sample position to round to.
    start = std::isfinite(start) ? std::max(0.0, start) : 0.0;
    m_position = std::llround(start * kSampleRate);
    for (auto& track : m_tracks) {
        // If the seek fails, decoding goes from the beginning and place() drops everything before
        // m_position.
        if (!track->demuxer->seek(track->stream, std::max(0.0, start - kMixPreRollSeconds)))
            track->demuxer->seek(track->stream, 0);
        track->restart(m_position);
    }
}

AudioPCMBufferRef AssetAudioMixReader::next(std::int64_t count)
{
    if (m_cancel && m_cancel->load())
        return nullptr;
    count = std::max<std::int64_t>(count, 0);
    auto chunk = std::make_shared<AudioPCMBuffer>(kSampleRate, 2, count);
    float* l = chunk->channel(0);
    float* r = chunk->channel(1);
    for (std::size_t index = 0; index < m_tracks.size(); ++index) {
        Track& track = *m_tracks[index];
        std::string problem;
        if (!track.fill(m_position + count, problem, m_cancel)) {
            if (!problem.empty())
                m_error = problem;
            return nullptr;
        }
        track.mixInto(m_position, count, l, r, m_mix ? m_mix->gain(index) : 1.0f);
    }
    // Limiting waits until the tracks are summed: 0.8 and 0.7 add up to 1.5, which becomes 1.
    for (std::int64_t i = 0; i < count; ++i) {
        l[i] = std::clamp(l[i], -1.f, 1.f);
        r[i] = std::clamp(r[i], -1.f, 1.f);
    }
    m_position += count;
    return chunk;
}

} // namespace qv::platform

/*
 * Turns planar float PCM into encoded packets. Input passes through a resampler into the encoder's
 * rate, layout and sample format, then into a FIFO that is cut into encoder-sized frames; silence
 * enters at the FIFO directly. Packets reach the sink synchronously, inside the call that
 * completed them. Timestamps are a running sample count, so gaps must be filled with silence to
 * keep time. flush() comes last, since it ends the encoder's stream.
 */
#include "platform/writer/AudioTrackEncoder.h"

#include "platform/writer/AssetWriterError.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::platform {

namespace {

const char* encoderName(AudioCodecType codec)
{
    switch (codec) {
    case AudioCodecType::aac:
        return "aac";
    case AudioCodecType::alac:
        return "alac";
    case AudioCodecType::flac:
        return "flac";
    case AudioCodecType::opus:
        return "libopus";
    }
    return "aac";
}

AssetWriterError encoderError(const std::string& what, int code)
{
    return AssetWriterError(
        AssetWriterError::Code::encoderFailed, what + ": " + ff::errorText(code));
}

// The first sample format the encoder offers among those we prefer.
AVSampleFormat pickSampleFormat(const AVCodec* codec, int bitDepthHint)
{
    // The order matters for encoders offering several depths: with S32P and S16P on offer, a hint
    // of 16 picks S16P, while 24 or 0 picks S32P.
    const std::vector<AVSampleFormat> preferred = bitDepthHint == 16
        ? std::vector { AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP,
              AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_S32 }
        : std::vector { AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S32P,
              AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16 };
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_FLTP;
    // Our preferences form the outer loop, so their order wins over the order of the encoder's own
    // list.
    for (AVSampleFormat want : preferred)
        for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == want)
                return want;
    return codec->sample_fmts[0];
}

int pickSampleRate(const AVCodec* codec, int wanted)
{
    if (!codec->supported_samplerates)
        return wanted;
    int best = codec->supported_samplerates[0];
    // The list ends with a zero. Without an exact match the nearest rate wins: 44100 against 48000
    // and 24000 gives 48000, and the resampler makes up the difference.
    for (const int* r = codec->supported_samplerates; *r; ++r) {
        if (*r == wanted)
            return wanted;
        if (std::abs(*r - wanted) < std::abs(best - wanted))
            best = *r;
    }
    return best;
}

// Sample planes from av_samples_alloc_array_and_samples, freed however the scope is left
// (adding them to the FIFO can throw).
class SampleArrays {
public:
    // A failed allocation is only recorded here; users must check result() before touching data().
    SampleArrays(int channels, int samples, AVSampleFormat format)
    {
        m_rc = av_samples_alloc_array_and_samples(&m_data, nullptr, channels, samples, format, 0);
    }
    ~SampleArrays()
    {
        // All planes lie in one block that starts at the first pointer, so freeing that one frees
        // the samples; the pointer array is a separate allocation.
        if (m_data)
            av_freep(&m_data[0]);
        av_freep(&m_data);
    }
    SampleArrays(const SampleArrays&) = delete;
    SampleArrays& operator=(const SampleArrays&) = delete;

    int result() const { return m_rc; }
    uint8_t** data() const { return m_data; }

private:
    uint8_t** m_data = nullptr;
    int m_rc = 0;
};

} // namespace

AudioTrackEncoder::AudioTrackEncoder(const AudioTrackSettings& settings, bool globalHeader)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName(settings.codec));
    if (!codec)
        throw AssetWriterError(AssetWriterError::Code::cannotAddInput,
            std::string("Audio encoder ") + encoderName(settings.codec) + " is not available");
    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec)
        throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
    AVCodecContext* c = m_codec.get();
    const int channels = std::clamp(settings.channelCount, 1, 8);
    av_channel_layout_default(&c->ch_layout, channels);
    c->sample_rate = pickSampleRate(codec, settings.sampleRate > 0 ? settings.sampleRate : 48000);
    c->sample_fmt = pickSampleFormat(codec, settings.bitDepthHint);
    // One tick per sample, which lets encodeFrames use plain sample counts as timestamps.
    c->time_base = AVRational { 1, c->sample_rate };
    if (settings.codec == AudioCodecType::aac || settings.codec == AudioCodecType::opus)
        c->bit_rate = settings.bitRate > 0 ? settings.bitRate : 128000;
    // 24-bit sound travels in 32-bit samples, so the encoder has to be told how many bits count.
    if (settings.codec == AudioCodecType::alac && settings.bitDepthHint > 0)
        c->bits_per_raw_sample = settings.bitDepthHint;
    // Puts the codec's setup data into the context's extradata, for containers that store it once
    // in their header.
    if (globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0)
        throw encoderError(std::string("Cannot open encoder ") + codec->name, rc);

    // An encoder that reports no frame size of its own gets frames of 1024 samples.
    m_frameSize = (c->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        ? c->frame_size
        : (c->frame_size > 0 ? c->frame_size : 1024);
    // Four frames is only the starting size; the FIFO grows when a write needs more.
    m_fifo.reset(av_audio_fifo_alloc(c->sample_fmt, channels, m_frameSize * 4));
    m_packet.reset(av_packet_alloc());
    if (!m_fifo || !m_packet)
        throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
}

// Keeps one resampler for as long as the input format stays the same, because it carries filter
// state and held samples from one buffer to the next.
void AudioTrackEncoder::ensureResampler(const AudioPCMBuffer& pcm)
{
    if (m_swr && pcm.sampleRate == m_inputRate && pcm.channelCount == m_inputChannels)
        return;
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, pcm.channelCount);
    SwrContext* swr = nullptr;
    int rc = swr_alloc_set_opts2(&swr, &m_codec->ch_layout, m_codec->sample_fmt,
        m_codec->sample_rate, &inLayout, AV_SAMPLE_FMT_FLTP,
        static_cast<int>(std::lround(pcm.sampleRate)), 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (rc < 0 || !swr || (rc = swr_init(swr)) < 0) {
        swr_free(&swr);
        throw encoderError("Cannot convert audio of this format", rc);
    }
    // The members change only after swr_init succeeded, so a throw above leaves the previous
    // resampler with its matching rate and channel count.
    m_swr.reset(swr);
    m_inputRate = pcm.sampleRate;
    m_inputChannels = pcm.channelCount;
}

// m_position moves on with samples entering the FIFO, m_nextPts with those leaving it, both
// counted at the encoder's rate.
void AudioTrackEncoder::addToFifo(uint8_t** data, int samples)
{
    if (samples <= 0)
        return;
    if (av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(data), samples) < samples)
        throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
    m_position += samples;
}

// skipFrames counts input frames to drop from the front: with 1024 frames and a skip of 200, 824
// are converted, starting at frame 200. A skip covering the whole buffer does nothing, and a
// negative one counts as 0.
void AudioTrackEncoder::push(const AudioPCMBuffer& pcm, int64_t skipFrames, const PacketSink& sink)
{
    if (!pcm.isValid() || skipFrames >= pcm.frameLength)
        return;
    ensureResampler(pcm);
    const int inCount = static_cast<int>(pcm.frameLength - std::max<int64_t>(skipFrames, 0));
    std::vector<const uint8_t*> in(static_cast<size_t>(pcm.channelCount));
    for (int ch = 0; ch < pcm.channelCount; ++ch)
        in[static_cast<size_t>(ch)]
            = reinterpret_cast<const uint8_t*>(pcm.channel(ch) + std::max<int64_t>(skipFrames, 0));

    // An upper bound that includes what the resampler still holds from earlier calls; the count
    // really produced comes from swr_convert and may be 0.
    const int outCapacity = swr_get_out_samples(m_swr.get(), inCount);
    const SampleArrays out(
        m_codec->ch_layout.nb_channels, std::max(outCapacity, 1), m_codec->sample_fmt);
    if (out.result() < 0)
        throw encoderError("Cannot allocate audio", out.result());
    const int converted = swr_convert(m_swr.get(), out.data(), outCapacity, in.data(), inCount);
    if (converted > 0)
        addToFifo(out.data(), converted);
    if (converted < 0)
        throw encoderError("Converting audio failed", converted);
    encodeFrames(false, sink);
}

// The length is in samples at the encoder's rate, not the input's, as this bypasses the resampler.
// Working in chunks bounds the memory for a long gap: 100000 samples go in as 48000, 48000 and
// 4000.
void AudioTrackEncoder::pushSilence(int64_t samples, const PacketSink& sink)
{
    while (samples > 0) {
        const int chunk = static_cast<int>(std::min<int64_t>(samples, 48000));
        const SampleArrays out(m_codec->ch_layout.nb_channels, chunk, m_codec->sample_fmt);
        if (out.result() < 0)
            throw encoderError("Cannot allocate audio", out.result());
        av_samples_set_silence(
            out.data(), 0, chunk, m_codec->ch_layout.nb_channels, m_codec->sample_fmt);
        addToFifo(out.data(), chunk);
        samples -= chunk;
        encodeFrames(false, sink);
    }
}

// Without final, only whole frames leave the FIFO: at a frame size of 1024, 2500 waiting samples
// give two frames and 452 stay for the next call. With final, those 452 go out as well.
void AudioTrackEncoder::encodeFrames(bool final, const PacketSink& sink)
{
    while (av_audio_fifo_size(m_fifo.get()) >= m_frameSize
        || (final && av_audio_fifo_size(m_fifo.get()) > 0)) {
        const int available = av_audio_fifo_size(m_fifo.get());
        const int count = std::min(available, m_frameSize);
        const bool smallLastAllowed
            = (m_codec->codec->capabilities
                  & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            != 0;
        ff::FramePtr frame(av_frame_alloc());
        if (!frame)
            throw AssetWriterError(AssetWriterError::Code::encoderFailed, "Out of memory");
        // An encoder that cannot take a short last frame gets a full one, so 452 samples are sent
        // as 1024.
        frame->nb_samples = (count < m_frameSize && !smallLastAllowed) ? m_frameSize : count;
        frame->format = m_codec->sample_fmt;
        frame->sample_rate = m_codec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &m_codec->ch_layout);
        int rc = av_frame_get_buffer(frame.get(), 0);
        if (rc < 0)
            throw encoderError("Cannot allocate audio", rc);
        // Silence goes in first because the read below fills only count samples; the rest of a
        // padded frame would otherwise be uninitialised memory.
        av_samples_set_silence(
            frame->data, 0, frame->nb_samples, m_codec->ch_layout.nb_channels, m_codec->sample_fmt);
        av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), count);
        frame->pts = m_nextPts;
        // Advances by the real samples, leaving padding out of the count.
        m_nextPts += count;
        rc = avcodec_send_frame(m_codec.get(), frame.get());
        if (rc < 0)
            throw encoderError("Encoding audio failed", rc);
        // Emptying the encoder after each frame keeps it ready to accept the next; otherwise a
        // send could fail with EAGAIN, which is treated as an error above.
        drain(sink);
    }
}

// The order follows the data: the resampler's tail goes into the FIFO, the FIFO's remainder into
// the encoder, and only then does the null frame end the stream.
void AudioTrackEncoder::flush(const PacketSink& sink)
{
    if (m_swr) {
        // What the resampler still holds.
        const int pending = swr_get_out_samples(m_swr.get(), 0);
        if (pending > 0) {
            const SampleArrays out(m_codec->ch_layout.nb_channels, pending, m_codec->sample_fmt);
            if (out.result() >= 0) {
                // Null input makes the resampler give out its held samples.
                const int got = swr_convert(m_swr.get(), out.data(), pending, nullptr, 0);
                if (got > 0)
                    addToFifo(out.data(), got);
            }
        }
    }
    encodeFrames(true, sink);
    int rc = avcodec_send_frame(m_codec.get(), nullptr);
    // AVERROR_EOF means the encoder was already told to finish, so it is no failure.
    if (rc < 0 && rc != AVERROR_EOF)
        throw encoderError("Flushing the audio encoder failed", rc);
    drain(sink);
}

void AudioTrackEncoder::drain(const PacketSink& sink)
{
    // EAGAIN means the encoder wants more input, EOF that it has given its last packet; both end
    // the loop normally.
    for (;;) {
        int rc = avcodec_receive_packet(m_codec.get(), m_packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            throw encoderError("Encoding audio failed", rc);
        // The same packet is reused for each round and unreferenced right after the call, so a
        // sink that keeps the data needs its own reference.
        sink(m_packet.get());
        av_packet_unref(m_packet.get());
    }
}

} // namespace qv::platform

#pragma once
// One opened audio encoder: resamples float planar PCM to the encoder's rate, layout and
// sample format, cuts it into the encoder's frame size and hands packets to a sink. Keeps
// the track's sample position so the writer can fill gaps and trim overlaps. Used by
// AssetWriter's writer thread, or for an export its audio thread until that ends; internal to
// the platform layer.

#include "platform/core/AudioPCMBuffer.h"
#include "platform/ffmpeg/FFmpegHandles.h"
#include "platform/writer/AssetWriterSettings.h"

#include <functional>

namespace qv::platform {

class AudioTrackEncoder {
public:
    using PacketSink = std::function<void(AVPacket*)>;

    // Opens the encoder; throws AssetWriterError (cannotAddInput when the encoder is missing,
    // encoderFailed when it refuses the settings).
    AudioTrackEncoder(const AudioTrackSettings& settings, bool globalHeader);

    const AVCodecContext* context() const { return m_codec.get(); }
    int sampleRate() const { return m_codec->sample_rate; }

    // Samples (at the track rate) handed to the encoder so far, silence included; the track
    // position of the next sample.
    int64_t position() const { return m_position; }
    // Moves the start of the track: the first sample lands at this position. Only before any
    // sample was pushed.
    void setStartPosition(int64_t position)
    {
        m_position = position;
        m_nextPts = position;
    }

    // Pushes input from `skipFrames` on. Throws AssetWriterError on an encoder failure.
    void push(const AudioPCMBuffer& pcm, int64_t skipFrames, const PacketSink& sink);
    void pushSilence(int64_t samples, const PacketSink& sink);
    void flush(const PacketSink& sink);

private:
    void ensureResampler(const AudioPCMBuffer& pcm);
    void addToFifo(uint8_t** data, int samples);
    void encodeFrames(bool final, const PacketSink& sink);
    void drain(const PacketSink& sink);

    ff::CodecContextPtr m_codec;
    ff::SwrPtr m_swr;
    ff::AudioFifoPtr m_fifo;
    ff::PacketPtr m_packet;
    int m_frameSize = 1024;
    double m_inputRate = 0;
    int m_inputChannels = 0;
    int64_t m_position = 0;
    int64_t m_nextPts = 0;
};

} // namespace qv::platform

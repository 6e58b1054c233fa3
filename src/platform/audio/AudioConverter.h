#pragma once
// Converts captured PCM (32-bit float, interleaved, any rate and channel count) to the one
// format captures hand on: 48,000 Hz, 2 channels, float planar. A mono input goes to both
// channels at its own level; more than two channels are mixed down. Keeps resampler state
// between calls, so consecutive calls give a gapless output. The resampler always runs, even
// between equal rates, so the output rate can be nudged to follow a drifting sound card.
//
// Thread: one capture thread at a time.

#include "platform/core/AudioPCMBuffer.h"

#include <cstdint>
#include <memory>

struct SwrContext;

namespace qv::platform {

class AudioConverter {
public:
    static constexpr int kTargetSampleRate = 48000;
    static constexpr int kTargetChannelCount = 2;

    // Throws AudioCaptureError when the rate or channel count is unusable.
    AudioConverter(int inputSampleRate, int inputChannelCount);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    int inputSampleRate() const { return m_inputRate; }
    int inputChannelCount() const { return m_inputChannels; }

    // Converts `frames` interleaved frames. The result holds what the resampler gives out now
    // (it may hold back a few frames: see delayFrames()); it has 0 frames rather than failing
    // for empty input. Throws AudioConversionError when no room can be made for the result or
    // the resampler fails; the input is dropped then.
    AudioPCMBufferRef convert(const float* interleaved, int64_t frames);
    // Silence of `frames` input frames, for holes in the captured stream.
    AudioPCMBufferRef convertSilence(int64_t frames);

    // Gives out `correction` more (negative: fewer) output frames per input frame than the
    // nominal ratio from now on, e.g. 0.001 for 0.1 % more. False when the resampler refuses.
    bool setRateCorrection(double correction);

    // Frames (at the target rate) the resampler holds that belong before the next output.
    int64_t delayFrames() const;
    // The same hold-back in nanoseconds, to the resampler's fraction of a sample.
    int64_t delayNanoseconds() const;

private:
    struct SwrDeleter {
        void operator()(SwrContext* s) const;
    };
    std::unique_ptr<SwrContext, SwrDeleter> m_swr;
    int m_inputRate = 0;
    int m_inputChannels = 0;
};

} // namespace qv::platform

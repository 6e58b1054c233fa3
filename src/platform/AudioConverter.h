#pragma once
// Converts captured PCM (32-bit float, interleaved, any rate and channel count) to the one
// format captures hand on: 48,000 Hz, 2 channels, float planar. A mono input goes to both
// channels at its own level; more than two channels are mixed down. Keeps resampler state
// between calls, so consecutive calls give a gapless output.
//
// Thread: one capture thread at a time.

#include "platform/AudioPCMBuffer.h"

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
    // for empty input. Throws AudioCaptureError when the resampler fails.
    AudioPCMBufferRef convert(const float* interleaved, int64_t frames);
    // Silence of `frames` input frames, for holes in the captured stream.
    AudioPCMBufferRef convertSilence(int64_t frames);

    // Frames (at the target rate) the resampler holds that belong before the next output.
    int64_t delayFrames() const;

private:
    struct SwrDeleter {
        void operator()(SwrContext* s) const;
    };
    std::unique_ptr<SwrContext, SwrDeleter> m_swr;
    int m_inputRate = 0;
    int m_inputChannels = 0;
};

} // namespace qv::platform

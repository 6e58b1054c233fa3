/*
 * Converts between audio sample buffers and plain PCM blocks, sharing the samples in one direction
 * and copying them in the other; input that fails the checks gives nullptr.
 */
#include "capture/AudioBufferConversions.h"

#include <cmath>
#include <memory>

namespace qv {

using namespace platform;

AudioPCMBufferRef asPCMBuffer(const SampleBufferRef& buffer)
{
    if (!buffer || !buffer->isAudio() || !buffer->pcm() || !buffer->pcm()->isValid())
        return nullptr;
    return buffer->pcm();
}

SampleBufferRef asSampleBuffer(const AudioPCMBuffer& pcm, MediaTime presentationTime)
{
    // The rate becomes an int32_t timescale below, so it must stay under 2^31.
    if (!pcm.isValid() || !presentationTime.isValid() || pcm.sampleRate >= 2147483648.0)
        return nullptr;
    auto copy = std::make_shared<AudioPCMBuffer>(pcm);
    auto rate = static_cast<int32_t>(pcm.sampleRate);
    // 480 frames at 48000 Hz last 480/48000 s, which is 10 ms.
    return SampleBuffer::audio(std::move(copy), presentationTime, MediaTime(pcm.frameLength, rate));
}

} // namespace qv

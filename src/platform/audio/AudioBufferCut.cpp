/*
 * Trims audio at a moment by turning the time left into a frame count, copying samples only when
 * the cut falls inside the buffer.
 */
#include "platform/audio/AudioBufferCut.h"

#include <algorithm>
#include <cmath>

namespace qv::platform {

SampleBufferRef audioBefore(const SampleBufferRef& buffer, int64_t endNanoseconds)
{
    if (!buffer)
        return nullptr;
    const auto& pcm = buffer->pcm();
    const int64_t start
        = buffer->presentationTime().convertScale(MediaTime::kDefaultTimescale).value();
    if (!pcm || pcm->sampleRate <= 0 || start >= endNanoseconds)
        return nullptr;
    // Rounds to the nearest frame: at 48,000 Hz, an end 10 ms after the start keeps 480.
    const auto kept = std::min(pcm->frameLength,
        static_cast<int64_t>(std::llround((endNanoseconds - start) * 1e-9 * pcm->sampleRate)));
    if (kept >= pcm->frameLength)
        return buffer;
    // An end less than half a frame after the start rounds to zero frames.
    if (kept <= 0)
        return nullptr;
    auto part = std::make_shared<AudioPCMBuffer>(pcm->sampleRate, pcm->channelCount, kept);
    for (int c = 0; c < pcm->channelCount; ++c)
        std::copy_n(pcm->channel(c), kept, part->channel(c));
    const auto rate = static_cast<int32_t>(std::lround(pcm->sampleRate));
    return SampleBuffer::audio(std::move(part), buffer->presentationTime(),
        rate > 0 ? MediaTime(kept, rate) : MediaTime::invalid());
}

} // namespace qv::platform

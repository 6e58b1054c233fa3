/*
 * Allocates zero-filled planes for a given shape, with negative counts taken as 0, and checks that
 * a buffer's planes still match its public fields.
 */
#include "platform/core/AudioPCMBuffer.h"

#include <cmath>

namespace qv::platform {

AudioPCMBuffer::AudioPCMBuffer(double rate, int channels, int64_t frames)
    : sampleRate(rate)
    , channelCount(channels > 0 ? channels : 0)
    , frameLength(frames > 0 ? frames : 0)
{
    planes.assign(
        static_cast<size_t>(channelCount), std::vector<float>(static_cast<size_t>(frameLength)));
}

bool AudioPCMBuffer::isValid() const
{
    // Written as a negation so that a NaN rate fails too.
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate) || channelCount <= 0)
        return false;
    if (planes.size() != static_cast<size_t>(channelCount))
        return false;
    for (const auto& p : planes)
        if (p.size() != static_cast<size_t>(frameLength))
            return false;
    return true;
}

} // namespace qv::platform

#pragma once
// Bridges between the two audio buffer types: the PCM view of an audio sample buffer (shares
// its samples, no copy) and a new sample buffer holding a copy of PCM samples with the timing
// the caller gives. Neither logs or throws; a failure gives nullptr. Any thread.

#include "platform/core/AudioPCMBuffer.h"
#include "platform/core/MediaTime.h"
#include "platform/core/SampleBuffer.h"

namespace qv {

// The samples of an audio sample buffer, shared with it (writes show through). nullptr for a
// video buffer, a buffer without samples, or samples that are not a valid float planar block.
platform::AudioPCMBufferRef asPCMBuffer(const platform::SampleBufferRef& buffer);

// A new audio sample buffer with its own copy of the samples, presented at `presentationTime`
// (the capture time of the first sample; never the time of the call), lasting frameLength
// sample periods. nullptr for invalid PCM or an invalid time.
platform::SampleBufferRef asSampleBuffer(
    const platform::AudioPCMBuffer& pcm, platform::MediaTime presentationTime);

} // namespace qv

#pragma once
// The one clock that screen frames, audio buffers, camera frames and writer sessions share:
// CLOCK_MONOTONIC, in nanoseconds. Every capture stamps its buffers from here.

#include "platform/core/MediaTime.h"

#include <cstdint>

namespace qv::platform {

class HostClock {
public:
    static int64_t nowNanoseconds();
    static MediaTime now();
    // A CLOCK_MONOTONIC reading in nanoseconds as a media time.
    static MediaTime fromNanoseconds(int64_t ns) { return { ns, MediaTime::kDefaultTimescale }; }
};

} // namespace qv::platform

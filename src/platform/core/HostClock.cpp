/*
 * Reads CLOCK_MONOTONIC as a single nanosecond count, which now() wraps as a MediaTime at the
 * nanosecond timescale.
 */
#include "platform/core/HostClock.h"

#include <ctime>

namespace qv::platform {

int64_t HostClock::nowNanoseconds()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

MediaTime HostClock::now()
{
    return fromNanoseconds(nowNanoseconds());
}

} // namespace qv::platform

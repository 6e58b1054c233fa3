#pragma once
// The part of a captured audio buffer before a moment on HostClock: what a capture hands on
// once the picture it accompanies has ended.

#include "platform/core/SampleBuffer.h"

#include <cstdint>

namespace qv::platform {

// The buffer itself when it ends by `endNanoseconds`, its samples before that moment in a
// buffer of their own when it passes it, none when it starts there or later.
SampleBufferRef audioBefore(const SampleBufferRef& buffer, int64_t endNanoseconds);

} // namespace qv::platform

#pragma once
// The screen-stream settings for capturing with transparency, as AlphaChannelRecorder builds
// them for a capture engine. A plain value; any thread.

#include "platform/core/MediaTime.h"

#include <cstdint>
#include <string>

namespace qv {

struct AlphaCaptureConfiguration {
    int64_t width = 0;
    int64_t height = 0;
    platform::MediaTime minimumFrameInterval;
    std::string pixelFormat = "BGRA";
    std::string colorSpaceName = "sRGB";
    bool clearBackground = true;
    int queueDepth = 5;
    bool capturesAudio = false;
    bool showsCursor = false;
    bool operator==(const AlphaCaptureConfiguration&) const = default;
};

} // namespace qv

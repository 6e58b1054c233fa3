#include "platform/writer/X264Options.h"

#include <algorithm>
#include <cstdint>

namespace qv::platform {

const char* X264Options::preset(const VideoTrackSettings& settings)
{
    const int64_t fps = std::clamp(settings.frameRate, 1, 240);
    const bool heavy
        = static_cast<int64_t>(settings.width) * settings.height * fps >= 1920LL * 1080 * 50;
    return settings.realTime && heavy ? "ultrafast" : settings.realTime ? "superfast" : "medium";
}

int X264Options::slices(int height)
{
    // At least eight rows of 16-pixel blocks a slice, at most eight slices.
    const int blockRows = (std::max(height, 1) + 15) / 16;
    return std::clamp(blockRows / 8, 1, 8);
}

} // namespace qv::platform

#include "platform/camera/CameraFormatChoice.h"

#include <tuple>

namespace qv::platform {

namespace {
constexpr double kMinimumRate = 29.5; // 29.97 fps counts as 30
}

std::optional<CameraFormat> chooseCameraFormat(const std::vector<CameraFormat>& formats)
{
    std::optional<CameraFormat> best;
    auto key = [](const CameraFormat& f) {
        bool fastEnough = f.frameRate >= kMinimumRate;
        int64_t area = int64_t(f.width) * f.height;
        int yuyvFirst = f.pixelFormat == CameraPixelFormat::yuyv ? 1 : 0;
        // Fast enough: larger, then slower (closer to 30), then YUYV.
        // Too slow: faster, then larger, then YUYV.
        return fastEnough ? std::make_tuple(1, double(area), -f.frameRate, yuyvFirst)
                          : std::make_tuple(0, f.frameRate, double(area), yuyvFirst);
    };
    for (const auto& f : formats) {
        if (f.pixelFormat == CameraPixelFormat::unsupported || f.width <= 0 || f.height <= 0
            || !(f.frameRate > 0))
            continue;
        if (!best || key(f) > key(*best))
            best = f;
    }
    return best;
}

} // namespace qv::platform

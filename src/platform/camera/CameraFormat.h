#pragma once
// One way a camera can deliver frames: pixel format, size and rate. A camera lists many;
// chooseCameraFormat picks the one a recording uses.

#include <cstdint>
#include <string>

namespace qv::platform {

// The pixel formats the capture layer converts to BGRA; others are listed as Unsupported.
enum class CameraPixelFormat { mjpeg, yuyv, unsupported };

struct CameraFormat {
    CameraPixelFormat pixelFormat = CameraPixelFormat::unsupported;
    uint32_t fourcc = 0; // the driver's code, e.g. 'MJPG', 'YUYV'
    int width = 0;
    int height = 0;
    double frameRate = 0; // frames per second

    bool operator==(const CameraFormat&) const = default;
    std::string description() const; // "MJPEG 1280x720 @ 30 fps"
};

} // namespace qv::platform

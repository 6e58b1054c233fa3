#pragma once
// Cameras through Video4Linux2: every /dev/videoN node that captures video and streams, with
// the name the driver gives it and every size and rate of its MJPEG and YUYV formats. A node
// this user may not open (EACCES) is listed with accessDenied set. Opening streams through
// memory-mapped buffers on a capture thread of its own; frames carry the driver's monotonic
// timestamp, which is HostClock's clock.

#include "platform/camera/CameraBackend.h"

#include <filesystem>

namespace qv::platform {

class V4L2CameraBackend : public CameraBackend {
public:
    // `deviceFolder` is where the nodes live; tests may point it elsewhere.
    explicit V4L2CameraBackend(std::filesystem::path deviceFolder = "/dev");

    std::vector<CameraDeviceInfo> devices() override;
    std::unique_ptr<CameraSource> open(
        const std::string& uniqueID, const CameraFormat& format) override;

    // The pixel format a V4L2 fourcc stands for.
    static CameraPixelFormat pixelFormatFor(uint32_t fourcc);

private:
    std::filesystem::path m_folder;
};

} // namespace qv::platform

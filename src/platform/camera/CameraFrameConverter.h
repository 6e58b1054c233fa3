#pragma once
// Turns one camera frame as the device delivers it (MJPEG or YUYV 4:2:2) into a BGRA pixel
// buffer from a pool: libavcodec decodes MJPEG, libswscale converts. A corrupt frame gives
// nullptr (cameras do send the odd broken JPEG); the next frame is tried afresh.
//
// Thread: one capture thread.

#include "platform/camera/CameraFormat.h"
#include "platform/core/PixelBufferPool.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv::platform {

class CameraFrameConverter {
public:
    // Throws CameraError when the format is not one we convert.
    CameraFrameConverter(CameraPixelFormat format, int width, int height);
    ~CameraFrameConverter();
    CameraFrameConverter(const CameraFrameConverter&) = delete;
    CameraFrameConverter& operator=(const CameraFrameConverter&) = delete;

    // `stride` is the bytes per line of a YUYV frame (0: width * 2); MJPEG ignores it.
    PixelBufferRef convert(const uint8_t* data, size_t bytes, int stride = 0);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv::platform

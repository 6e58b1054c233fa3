#pragma once
// A camera that exists only in software: a moving test picture (red left half, blue right
// half, a white bar that moves 8 pixels with each frame delivered) at whatever size and rate it
// is opened with, encoded as the device would send it (YUYV or MJPEG) and brought back through
// the same conversion as a real camera. A frame handler that keeps a frame past its next slot
// loses the slots that passed, reported as dropped, as a real camera does. Used by tests, and
// listed only when asked for (see CameraDirectory).

#include "platform/camera/CameraBackend.h"

namespace qv::platform {

class SyntheticCameraBackend : public CameraBackend {
public:
    static constexpr const char* kUniqueID = "synthetic:0";
    static constexpr const char* kName = "Synthetic Camera";

    std::vector<CameraDeviceInfo> devices() override;
    std::unique_ptr<CameraSource> open(
        const std::string& uniqueID, const CameraFormat& format) override;
};

} // namespace qv::platform

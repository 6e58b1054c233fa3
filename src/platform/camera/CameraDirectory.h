#pragma once
// Every camera the application can use: the Video4Linux2 devices, and the synthetic camera
// when a test or the development setting asks for it (environment QV_SYNTHETIC_CAMERA=1).
// Opening goes to the backend the device belongs to.
// Thread: any.

#include "platform/camera/CameraBackend.h"

#include <memory>
#include <optional>
#include <vector>

namespace qv::platform {

class CameraDirectory {
public:
    static std::vector<CameraDeviceInfo> devices();
    static std::optional<CameraDeviceInfo> device(const std::string& uniqueID);
    // Throws CameraError.
    static std::unique_ptr<CameraSource> open(
        const std::string& uniqueID, const CameraFormat& format);

    static void setSyntheticCameraEnabled(bool enabled);
    static bool isSyntheticCameraEnabled();
    // Tests may replace where real cameras come from (nullptr: V4L2 under /dev again).
    static void setHardwareBackend(std::shared_ptr<CameraBackend> backend);
};

} // namespace qv::platform

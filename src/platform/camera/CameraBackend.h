#pragma once
// A kind of camera: real Video4Linux2 devices, or the synthetic test camera. Lists its devices
// and opens one in a chosen format. Thread: any; each call stands alone.

#include "platform/camera/CameraDeviceInfo.h"
#include "platform/camera/CameraSource.h"

#include <memory>
#include <vector>

namespace qv::platform {

class CameraBackend {
public:
    virtual ~CameraBackend() = default;
    virtual std::vector<CameraDeviceInfo> devices() = 0;
    // Opens the device in the format. Throws CameraError: permissionDenied when the user may
    // not open it, unavailable when it is gone or busy, failed for anything else.
    virtual std::unique_ptr<CameraSource> open(
        const std::string& uniqueID, const CameraFormat& format)
        = 0;
};

} // namespace qv::platform

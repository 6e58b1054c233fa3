#pragma once
// A camera as a backend lists it: the device, the formats it offers, and whether this user may
// open it at all (a V4L2 node the user can't read is listed, so the app can say why).

#include "platform/camera/CameraFormat.h"
#include "platform/core/CaptureDevice.h"

#include <vector>

namespace qv::platform {

struct CameraDeviceInfo {
    CaptureDevice device; // uniqueID: "/dev/videoN", or the synthetic camera's id
    std::vector<CameraFormat> formats;
    bool accessDenied = false;
};

} // namespace qv::platform

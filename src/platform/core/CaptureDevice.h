#pragma once
// A capture device as the system names it: a camera (V4L2), a microphone (a PulseAudio source)
// or a USB iOS device. Two values name the same device when their uniqueIDs match.

#include <string>

namespace qv::platform {

enum class CaptureDeviceKind { camera, microphone, iOSDevice };

struct CaptureDevice {
    std::string uniqueID; // e.g. "/dev/video0", a PulseAudio source name, a USB serial
    std::string localizedName; // what the user sees
    std::string modelID;
    CaptureDeviceKind kind = CaptureDeviceKind::camera;

    bool sameAs(const CaptureDevice& other) const { return uniqueID == other.uniqueID; }
};

} // namespace qv::platform

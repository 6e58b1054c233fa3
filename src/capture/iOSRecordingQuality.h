#pragma once
// How much of an iOS device's screen a preview or recording asks for.

#include "platform/ios/IOSDeviceBackend.h"

namespace qv {

enum class iOSRecordingQuality { low, medium, high };

// The capture preset a quality stands for.
constexpr platform::IOSScreenQuality sessionPreset(iOSRecordingQuality quality)
{
    switch (quality) {
    case iOSRecordingQuality::low:
        return platform::IOSScreenQuality::low;
    case iOSRecordingQuality::medium:
        return platform::IOSScreenQuality::medium;
    case iOSRecordingQuality::high:
        break;
    }
    return platform::IOSScreenQuality::high;
}

} // namespace qv

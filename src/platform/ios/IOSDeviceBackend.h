#pragma once
// Where iPhones and iPads come from: the USB bus (Apple devices found through libusb, which
// can be listed but whose screens no Linux service can stream), or a synthetic device for
// tests. A backend lists devices, reports connections and disconnections, and opens a device's
// screen as a frame source.
//
// Thread: devices() and openScreen() from any thread; the change handler runs on the
// backend's own thread.

#include "platform/camera/CameraSource.h"
#include "platform/core/CaptureDevice.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::platform {

// The screen of the device can't be captured; what() says why.
class IOSCaptureUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class IOSScreenQuality { low, medium, high };

class IOSDeviceBackend {
public:
    enum class Change { connected, disconnected };
    using ChangeHandler = std::function<void(Change, const CaptureDevice&)>;

    virtual ~IOSDeviceBackend() = default;
    virtual std::vector<CaptureDevice> devices() = 0;
    // One handler; nullptr removes it. After it returns the old handler is not called again.
    virtual void setChangeHandler(ChangeHandler handler) = 0;
    // The device's screen as frames. Throws IOSCaptureUnavailableError.
    virtual std::unique_ptr<CameraSource> openScreen(
        const CaptureDevice& device, IOSScreenQuality quality)
        = 0;

    // The USB backend, shared by the process.
    static std::shared_ptr<IOSDeviceBackend> usb();
};

} // namespace qv::platform

#pragma once
// Apple's iPhones and iPads on the USB bus, through libusb: listed by their USB descriptors,
// with libusb's hotplug events for connections and disconnections where the system offers
// them. Without access to the USB bus (a container, a sandbox) the list is empty and a warning
// is logged. Capturing a device's screen is not possible on Linux: no system service streams
// it, so openScreen() always throws IOSCaptureUnavailableError.
//
// Thread: hotplug events are handled on the backend's own thread ("qv-usb").

#include "platform/ios/IOSDeviceBackend.h"

#include <atomic>
#include <mutex>
#include <thread>

struct libusb_context;
struct libusb_device;

namespace qv::platform {

class UsbIOSDeviceBackend : public IOSDeviceBackend {
public:
    static constexpr uint16_t kAppleVendorID = 0x05ac;

    UsbIOSDeviceBackend();
    ~UsbIOSDeviceBackend() override;

    std::vector<CaptureDevice> devices() override;
    void setChangeHandler(ChangeHandler handler) override;
    std::unique_ptr<CameraSource> openScreen(
        const CaptureDevice& device, IOSScreenQuality quality) override;

    // Whether a USB product of Apple's is an iPhone, iPad or iPod touch.
    static bool isIOSProduct(uint16_t productID);
    static const char* kUnavailableMessage;

private:
    CaptureDevice describe(libusb_device* device, bool readStrings);
    void eventLoop();
    static int onHotplug(libusb_context*, libusb_device* device, int event, void* userdata);

    libusb_context* m_context = nullptr;
    int m_hotplugHandle = -1;
    bool m_hasHotplug = false;
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
    std::mutex m_handlerMutex;
    ChangeHandler m_handler;
};

} // namespace qv::platform

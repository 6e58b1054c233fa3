/*
 * Lists the iOS devices on the USB bus and reports their arrival and departure. The constructor
 * opens a libusb context and, where hotplug works, registers a callback and starts a thread that
 * runs libusb's event loop. Both the listing and the callback build their entries with describe(),
 * so one device has the same unique ID in both. If the context can't be opened the list stays
 * empty; if just hotplug is missing, listing works without change events.
 */
#include "platform/ios/UsbIOSDeviceBackend.h"

#include "platform/ios/IOSLogging.h"

#include <libusb.h>
#include <pthread.h>

#include <cstdio>

namespace qv::platform {

const char* UsbIOSDeviceBackend::kUnavailableMessage
    = "Capturing the screen of an iPhone or iPad is not available on Linux: no system service "
      "streams an iOS device's screen over USB.";

std::shared_ptr<IOSDeviceBackend> IOSDeviceBackend::usb()
{
    // The lock keeps two threads from each creating a backend. The weak pointer lets the backend
    // end with its last user; the next call then makes a new one.
    static std::mutex mutex;
    static std::weak_ptr<IOSDeviceBackend> shared;
    std::lock_guard lock(mutex);
    auto backend = shared.lock();
    if (!backend) {
        backend = std::make_shared<UsbIOSDeviceBackend>();
        shared = backend;
    }
    return backend;
}

// Looks at the product ID alone, so callers must have checked the vendor: devices() compares it
// itself, and the hotplug callback is registered for Apple's vendor ID.
bool UsbIOSDeviceBackend::isIOSProduct(uint16_t productID)
{
    // Apple's mobile devices enumerate as 0x1290 to 0x12af (iPhone, iPod touch, iPad).
    return productID >= 0x1290 && productID <= 0x12af;
}

UsbIOSDeviceBackend::UsbIOSDeviceBackend()
{
    int rc = libusb_init(&m_context);
    if (rc < 0) {
        qCWarning(lcIOS) << "USB is not available, no iOS devices will be listed:"
                         << libusb_strerror(rc);
        m_context = nullptr;
        return;
    }
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
        return;
    // Without the enumerate flag, devices already plugged in cause no event; they are found
    // through devices(). The lambda turns libusb's event type into an int, which lets the header
    // do without libusb.h.
    rc = libusb_hotplug_register_callback(
        m_context, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT,
        LIBUSB_HOTPLUG_NO_FLAGS, kAppleVendorID, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        [](libusb_context* c, libusb_device* d, libusb_hotplug_event e, void* u) {
            return onHotplug(c, d, int(e), u);
        },
        this, &m_hotplugHandle);
    if (rc < 0) {
        qCWarning(lcIOS) << "USB hotplug is not available:" << libusb_strerror(rc);
        return;
    }
    m_hasHotplug = true;
    // Started last, once the context and the callback are in place. In the cases that return
    // earlier there is no thread to join.
    m_thread = std::thread([this] { eventLoop(); });
}

UsbIOSDeviceBackend::~UsbIOSDeviceBackend()
{
    // The order matters: the flag is set before the deregistration wakes the loop, so the loop
    // sees it and ends. The context may be freed only after the join, because the thread uses it
    // until then.
    m_stopping = true;
    if (m_hasHotplug)
        libusb_hotplug_deregister_callback(m_context, m_hotplugHandle); // wakes the event loop
    if (m_thread.joinable())
        m_thread.join();
    if (m_context)
        libusb_exit(m_context);
}

void UsbIOSDeviceBackend::eventLoop()
{
    pthread_setname_np(pthread_self(), "qv-usb");
    while (!m_stopping) {
        // The timeout of 0.2 seconds makes the loop look at m_stopping regularly even when no USB
        // event comes.
        timeval timeout { 0, 200'000 };
        libusb_handle_events_timeout_completed(m_context, &timeout, nullptr);
    }
}

int UsbIOSDeviceBackend::onHotplug(
    libusb_context*, libusb_device* device, int event, void* userdata)
{
    auto* self = static_cast<UsbIOSDeviceBackend*>(userdata);
    libusb_device_descriptor desc {};
    // Returning 0 keeps the callback registered; 1 would make libusb remove it.
    if (libusb_get_device_descriptor(device, &desc) < 0 || !isIOSProduct(desc.idProduct))
        return 0;
    // Strings can't be read from inside the callback (libusb forbids synchronous I/O here).
    CaptureDevice d = self->describe(device, false);
    Change change
        = event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? Change::connected : Change::disconnected;
    // Held while the handler runs, so once setChangeHandler() returns, the previous handler is no
    // longer running. For the same reason a handler must not call setChangeHandler() itself.
    std::lock_guard lock(self->m_handlerMutex);
    if (self->m_handler)
        self->m_handler(change, d);
    return 0;
}

CaptureDevice UsbIOSDeviceBackend::describe(libusb_device* device, bool readStrings)
{
    libusb_device_descriptor desc {};
    libusb_get_device_descriptor(device, &desc);
    // The port path names the device the same way when it arrives and when it leaves.
    uint8_t ports[8];
    // Bus 1 with ports 2 and 3 gives "usb:1-2.3". Without a port path, at address 5, the ID is
    // "usb:1-a5".
    int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    std::string id = "usb:" + std::to_string(libusb_get_bus_number(device)) + "-";
    for (int i = 0; i < depth; ++i)
        id += (i ? "." : "") + std::to_string(ports[i]);
    if (depth <= 0)
        id += "a" + std::to_string(libusb_get_device_address(device));

    char model[32];
    std::snprintf(model, sizeof model, "%04x:%04x", desc.idVendor, desc.idProduct);
    CaptureDevice d;
    d.uniqueID = id;
    d.modelID = model;
    d.kind = CaptureDeviceKind::iOSDevice;
    d.localizedName = std::string("Apple device (") + model + ")";
    if (readStrings && desc.iProduct) {
        libusb_device_handle* handle = nullptr;
        // Opening can fail, for example for lack of permission. The device is still listed then,
        // under the generic name set above, which is also the name hotplug events carry. Match
        // devices by uniqueID, not by name.
        if (libusb_open(device, &handle) == 0) {
            unsigned char text[128] = {};
            if (libusb_get_string_descriptor_ascii(handle, desc.iProduct, text, sizeof text) > 0)
                d.localizedName = reinterpret_cast<char*>(text);
            libusb_close(handle);
        }
    }
    return d;
}

std::vector<CaptureDevice> UsbIOSDeviceBackend::devices()
{
    std::vector<CaptureDevice> result;
    if (!m_context)
        return result;
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(m_context, &list);
    if (count < 0) {
        qCWarning(lcIOS) << "Cannot list USB devices:" << libusb_strerror(int(count));
        return result;
    }
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc {};
        if (libusb_get_device_descriptor(list[i], &desc) == 0 && desc.idVendor == kAppleVendorID
            && isIOSProduct(desc.idProduct))
            result.push_back(describe(list[i], true));
    }
    // The 1 also drops the list's reference to each device. The results hold copied strings and no
    // libusb pointers, so they stay valid.
    libusb_free_device_list(list, 1);
    return result;
}

void UsbIOSDeviceBackend::setChangeHandler(ChangeHandler handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_handler = std::move(handler);
}

std::unique_ptr<CameraSource> UsbIOSDeviceBackend::openScreen(
    const CaptureDevice&, IOSScreenQuality)
{
    throw IOSCaptureUnavailableError(kUnavailableMessage);
}

} // namespace qv::platform

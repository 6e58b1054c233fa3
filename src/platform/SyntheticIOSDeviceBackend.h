#pragma once
// iPhones and iPads that exist only in software, for tests: a test connects and disconnects
// them, and their screen is the synthetic camera's moving picture in portrait at the size the
// quality asks for (high 390x844, medium half, low a quarter), 30 frames per second.

#include "platform/IOSDeviceBackend.h"

#include <mutex>

namespace qv::platform {

class SyntheticIOSDeviceBackend : public IOSDeviceBackend {
public:
    std::vector<CaptureDevice> devices() override;
    void setChangeHandler(ChangeHandler handler) override;
    std::unique_ptr<CameraSource> openScreen(const CaptureDevice& device, IOSScreenQuality quality) override;

    // Plugs a device in or pulls it out; the change handler runs on the calling thread.
    void connect(const CaptureDevice& device);
    void disconnect(const std::string& uniqueID);

private:
    std::mutex m_mutex;
    std::vector<CaptureDevice> m_devices;
    ChangeHandler m_handler;
};

} // namespace qv::platform

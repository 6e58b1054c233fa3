#pragma once
// iPhones and iPads that exist only in software, for tests: a test connects and disconnects
// them, and their screen is the synthetic camera's moving picture in portrait at the size the
// quality asks for (high 390x844, medium half, low a quarter), 30 frames per second. A test
// may hold the screens' frames back, so it decides when frames flow instead of racing the
// first one.

#include "platform/ios/IOSDeviceBackend.h"

#include <memory>
#include <mutex>
#include <string>

namespace qv::platform {

class SyntheticIOSDeviceBackend : public IOSDeviceBackend {
public:
    struct Gate; // shared with the screens the backend opens

    SyntheticIOSDeviceBackend();

    std::vector<CaptureDevice> devices() override;
    void setChangeHandler(ChangeHandler handler) override;
    std::unique_ptr<CameraSource> openScreen(
        const CaptureDevice& device, IOSScreenQuality quality) override;

    // Plugs a device in or pulls it out; the change handler runs on the calling thread.
    void connect(const CaptureDevice& device);
    void disconnect(const std::string& uniqueID);

    // From the return of holdFrames() until releaseFrames(), no screen of this backend hands
    // on a frame (like a screen that shows no change); frames flow from the start.
    void holdFrames();
    void releaseFrames();
    // The running screens of that device stop on their own with `message`, as a device whose
    // stream fails does; their error handlers run on the calling thread.
    void breakOff(const std::string& uniqueID, const std::string& message);

private:
    std::mutex m_mutex;
    std::vector<CaptureDevice> m_devices;
    ChangeHandler m_handler;
    std::shared_ptr<Gate> m_gate;
};

} // namespace qv::platform

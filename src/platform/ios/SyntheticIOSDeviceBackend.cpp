/*
 * Keeps a list of simulated devices and reports changes to it through a handler. Each screen it
 * opens wraps a synthetic camera and passes frames through a gate shared by all screens of one
 * backend. The gate is held by shared pointer, so a screen still works after the backend is gone.
 * One mutex guards the device list and the change handler, another the gate. Change and error
 * handlers are copied under their lock and called after it is released, so they may call back into
 * the backend.
 */
#include "platform/ios/SyntheticIOSDeviceBackend.h"

#include "platform/camera/SyntheticCameraBackend.h"

#include <algorithm>
#include <map>

namespace qv::platform {

// Held while a frame is handed on, so holdFrames() returns only once no frame is on its way.
struct SyntheticIOSDeviceBackend::Gate {
    std::mutex mutex;
    bool open = true;
    // The error handlers of the running screens, by screen, with their device.
    std::map<const void*, std::pair<std::string, CameraSource::ErrorHandler>> errors;
};

namespace {

// The synthetic camera behind the backend's gate.
class SyntheticScreen : public CameraSource {
public:
    SyntheticScreen(std::unique_ptr<CameraSource> camera,
        std::shared_ptr<SyntheticIOSDeviceBackend::Gate> gate, std::string deviceID)
        : m_camera(std::move(camera))
        , m_gate(std::move(gate))
        , m_deviceID(std::move(deviceID))
    {
    }
    ~SyntheticScreen() override { stop(); }
    const CameraFormat& format() const override { return m_camera->format(); }
    void start(FrameHandler frames, ErrorHandler errors, DropHandler drops) override
    {
        // Registered before the camera starts, so breakOff() can reach the screen from its first
        // frame on. The handler is copied here because the original is moved into the camera
        // below. A screen started without an error handler gets no entry, and breakOff() passes it
        // over.
        if (errors) {
            std::lock_guard lock(m_gate->mutex);
            m_gate->errors[this] = { m_deviceID, errors };
        }
        m_camera->start(
            [gate = m_gate, frames = std::move(frames)](const SampleBufferRef& frame) {
                // The frame handler runs with this mutex held. It must not call stop(),
                // holdFrames(), releaseFrames() or breakOff() on its own thread, since the mutex
                // is not recursive. Frames that arrive while the gate is closed are dropped, not
                // queued.
                std::lock_guard lock(gate->mutex);
                if (gate->open && frames)
                    frames(frame);
            },
            std::move(errors), std::move(drops));
    }
    void stop() override
    {
        {
            // The lock ends before the camera is stopped, so a frame waiting at the gate can still
            // get through while the camera shuts down. Erasing an absent entry does nothing, so
            // the destructor may call stop() again.
            std::lock_guard lock(m_gate->mutex);
            m_gate->errors.erase(this);
        }
        m_camera->stop();
    }

private:
    std::unique_ptr<CameraSource> m_camera;
    std::shared_ptr<SyntheticIOSDeviceBackend::Gate> m_gate;
    std::string m_deviceID;
};

} // namespace

SyntheticIOSDeviceBackend::SyntheticIOSDeviceBackend()
    : m_gate(std::make_shared<Gate>())
{
}

std::vector<CaptureDevice> SyntheticIOSDeviceBackend::devices()
{
    std::lock_guard lock(m_mutex);
    return m_devices;
}

void SyntheticIOSDeviceBackend::setChangeHandler(ChangeHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void SyntheticIOSDeviceBackend::connect(const CaptureDevice& device)
{
    ChangeHandler handler;
    {
        std::lock_guard lock(m_mutex);
        // Duplicates are not filtered: a device connected twice is listed twice, and disconnect()
        // removes one entry per call.
        m_devices.push_back(device);
        handler = m_handler;
    }
    if (handler)
        handler(Change::connected, device);
}

void SyntheticIOSDeviceBackend::disconnect(const std::string& uniqueID)
{
    ChangeHandler handler;
    CaptureDevice gone;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(
            m_devices.begin(), m_devices.end(), [&](auto& d) { return d.uniqueID == uniqueID; });
        // An unknown ID changes nothing and calls no handler.
        if (it == m_devices.end())
            return;
        gone = *it;
        m_devices.erase(it);
        handler = m_handler;
    }
    if (handler)
        handler(Change::disconnected, gone);
}

void SyntheticIOSDeviceBackend::holdFrames()
{
    std::lock_guard lock(m_gate->mutex);
    m_gate->open = false;
}

void SyntheticIOSDeviceBackend::releaseFrames()
{
    std::lock_guard lock(m_gate->mutex);
    m_gate->open = true;
}

void SyntheticIOSDeviceBackend::breakOff(const std::string& uniqueID, const std::string& message)
{
    // Collected first and called unlocked, because a handler may well stop its screen, and stop()
    // takes the gate's mutex.
    std::vector<CameraSource::ErrorHandler> handlers;
    {
        std::lock_guard lock(m_gate->mutex);
        for (const auto& [screen, entry] : m_gate->errors)
            if (entry.first == uniqueID)
                handlers.push_back(entry.second);
    }
    for (const auto& handler : handlers)
        handler(message);
}

std::unique_ptr<CameraSource> SyntheticIOSDeviceBackend::openScreen(
    const CaptureDevice& device, IOSScreenQuality quality)
{
    {
        std::lock_guard lock(m_mutex);
        if (std::none_of(m_devices.begin(), m_devices.end(),
                [&](auto& d) { return d.uniqueID == device.uniqueID; }))
            throw IOSCaptureUnavailableError(
                "The device " + device.localizedName + " is not connected");
    }
    int divisor = quality == IOSScreenQuality::high ? 1
        : quality == IOSScreenQuality::medium       ? 2
                                                    : 4;
    // Clearing the lowest bit keeps both sides even, as YUYV stores pixels in pairs that share
    // their chroma. Medium gives 195x422, rounded to 194x422; low gives 97x211, rounded to 96x210.
    CameraFormat format { CameraPixelFormat::yuyv, 0, (390 / divisor) & ~1, (844 / divisor) & ~1,
        30 };
    return std::make_unique<SyntheticScreen>(
        SyntheticCameraBackend().open(SyntheticCameraBackend::kUniqueID, format), m_gate,
        device.uniqueID);
}

} // namespace qv::platform

/*
 * Keeps a mutex-guarded device list that connect() and disconnect() edit, each then telling the
 * change handler. Both copy the handler under the lock and call it after unlocking, so it may call
 * back into this object without deadlocking. openScreen() serves only devices still listed,
 * matched by unique ID.
 */
#include "platform/SyntheticIOSDeviceBackend.h"

#include "platform/SyntheticCameraBackend.h"

#include <algorithm>

namespace qv::platform {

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
        auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](auto& d) { return d.uniqueID == uniqueID; });
        if (it == m_devices.end())
            return;
        // Copied before the erase, because the caller gives only an ID and the handler gets the
        // whole device.
        gone = *it;
        m_devices.erase(it);
        handler = m_handler;
    }
    if (handler)
        handler(Change::disconnected, gone);
}

std::unique_ptr<CameraSource> SyntheticIOSDeviceBackend::openScreen(const CaptureDevice& device, IOSScreenQuality quality)
{
    {
        std::lock_guard lock(m_mutex);
        if (std::none_of(m_devices.begin(), m_devices.end(), [&](auto& d) { return d.uniqueID == device.uniqueID; }))
            throw IOSCaptureUnavailableError("The device " + device.localizedName + " is not connected");
    }
    int divisor = quality == IOSScreenQuality::high ? 1 : quality == IOSScreenQuality::medium ? 2 : 4;
    // Clearing the lowest bit keeps both sides even, since YUYV stores pixels in pairs across a
    // row: low gives 390 / 4 = 97, then 96, and 844 / 4 = 211, then 210.
    CameraFormat format{CameraPixelFormat::YUYV, 0, (390 / divisor) & ~1, (844 / divisor) & ~1, 30};
    return SyntheticCameraBackend().open(SyntheticCameraBackend::kUniqueID, format);
}

} // namespace qv::platform

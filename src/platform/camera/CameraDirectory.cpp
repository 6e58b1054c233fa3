/*
 * Merges the cameras of two backends into one list and sends each open to the backend that owns
 * the id. The hardware backend sits behind a mutex because it can be replaced at run time; the
 * synthetic one is created on first use and kept. Whether the synthetic camera takes part is
 * decided anew at each call, so a change shows in the next listing or open.
 */
#include "platform/camera/CameraDirectory.h"

#include "platform/camera/CameraError.h"
#include "platform/camera/SyntheticCameraBackend.h"
#include "platform/camera/V4L2CameraBackend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qv::platform {

namespace {

std::mutex g_mutex;
std::shared_ptr<CameraBackend> g_hardware;
std::atomic<int> g_synthetic { -1 }; // -1: follow the environment

std::shared_ptr<CameraBackend> hardware()
{
    std::lock_guard lock(g_mutex);
    if (!g_hardware)
        g_hardware = std::make_shared<V4L2CameraBackend>();
    // The returned copy keeps the backend alive for the caller even if setHardwareBackend replaces
    // it meanwhile.
    return g_hardware;
}

std::shared_ptr<CameraBackend> synthetic()
{
    static auto backend = std::make_shared<SyntheticCameraBackend>();
    return backend;
}

} // namespace

void CameraDirectory::setSyntheticCameraEnabled(bool enabled)
{
    g_synthetic = enabled ? 1 : 0;
}

bool CameraDirectory::isSyntheticCameraEnabled()
{
    int v = g_synthetic;
    // An explicit setting, on or off, wins over the environment, which is then not read.
    if (v >= 0)
        return v == 1;
    const char* env = std::getenv("QV_SYNTHETIC_CAMERA");
    return env && std::strcmp(env, "1") == 0;
}

void CameraDirectory::setHardwareBackend(std::shared_ptr<CameraBackend> backend)
{
    std::lock_guard lock(g_mutex);
    g_hardware = std::move(backend);
}

std::vector<CameraDeviceInfo> CameraDirectory::devices()
{
    auto list = hardware()->devices();
    if (isSyntheticCameraEnabled())
        for (auto& d : synthetic()->devices())
            list.push_back(std::move(d));
    return list;
}

std::optional<CameraDeviceInfo> CameraDirectory::device(const std::string& uniqueID)
{
    for (auto& d : devices())
        if (d.device.uniqueID == uniqueID)
            return d;
    return std::nullopt;
}

std::unique_ptr<CameraSource> CameraDirectory::open(
    const std::string& uniqueID, const CameraFormat& format)
{
    if (uniqueID == SyntheticCameraBackend::kUniqueID) {
        // A caller may still hold the id from an earlier list, so it is refused here while the
        // camera is off.
        if (!isSyntheticCameraEnabled())
            throw CameraError(CameraError::Kind::unavailable, "No such camera: " + uniqueID);
        return synthetic()->open(uniqueID, format);
    }
    return hardware()->open(uniqueID, format);
}

} // namespace qv::platform

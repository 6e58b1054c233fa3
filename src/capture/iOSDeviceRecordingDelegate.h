#pragma once
// Who hears how an iOS device recording goes: begun, finished with its file, or failed with
// the error. The engine holds its delegate weakly and calls it on the main thread.

#include <exception>
#include <filesystem>

namespace qv {

class iOSDeviceRecordingDelegate {
public:
    virtual ~iOSDeviceRecordingDelegate() = default;
    virtual void deviceRecordingDidStart() = 0;
    virtual void deviceRecordingDidFinish(const std::filesystem::path& fileURL) = 0;
    virtual void deviceRecordingDidFail(const std::exception& error) = 0;
};

} // namespace qv

#pragma once
// An iPhone or iPad as a capture device: the list of connected devices, kept current as they
// come and go; a live preview whose frames go to `previewFrameHandler`; and a recording to a
// movie file, reported to an iOSDeviceRecordingDelegate.
//
// On Linux the devices come from the USB bus and can be listed, but no system service streams
// their screens: starting a preview or a recording of a USB device throws
// platform::IOSCaptureUnavailableError, which says so. The same flow runs for real on the
// synthetic backend that tests hand in.
//
// Thread: main. Connections, disconnections and the end of a recording reach the main thread
// before they change the published state; preview frames arrive on the device's capture thread.

#include "capture/iOSDeviceRecordingDelegate.h"
#include "capture/iOSRecordingQuality.h"
#include "platform/core/CaptureDevice.h"
#include "platform/core/SampleBuffer.h"
#include "platform/ios/IOSDeviceBackend.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qv::platform {
class MovieFileOutput;
}

namespace qv {

class iOSDeviceCaptureEngine : public QObject {
    Q_OBJECT
public:
    using FrameHandler = std::function<void(const platform::SampleBufferRef&)>;

    // The USB backend.
    iOSDeviceCaptureEngine();
    explicit iOSDeviceCaptureEngine(std::shared_ptr<platform::IOSDeviceBackend> backend);
    ~iOSDeviceCaptureEngine() override;

    const std::vector<platform::CaptureDevice>& availableDevices() const
    {
        return m_availableDevices;
    }
    bool isRecording() const { return m_isRecording; }
    bool isPreviewActive() const { return m_isPreviewActive; }
    void setPreviewFrameHandler(FrameHandler handler);

    void discoverDevices();
    // Throws the backend's error unchanged; does nothing while a preview runs.
    void startPreview(const platform::CaptureDevice& device,
        iOSRecordingQuality quality = iOSRecordingQuality::high);
    void stopPreview();
    // Throws the backend's error unchanged, or RecordingError::encoderInitializationFailed when
    // the file can't be set up. While a recording runs it does nothing: the running recording,
    // its file and its delegate go on untouched.
    void startRecording(const platform::CaptureDevice& device,
        const std::filesystem::path& outputURL, iOSRecordingQuality quality, bool muteAudio,
        bool useH265, std::weak_ptr<iOSDeviceRecordingDelegate> delegate);
    // Ends the recording; its file is finished off the main thread and the delegate told.
    // A device that stops on its own ends it the same way, and the delegate hears a failure
    // that names the kept file.
    void stopRecording();
    void cleanup();

    std::optional<platform::CaptureDevice> currentDevice() const { return m_currentDevice; }

signals:
    void availableDevicesChanged();
    void isRecordingChanged(bool recording);
    void isPreviewActiveChanged(bool active);

private:
    void setRecording(bool on);
    void endRecording(const std::optional<std::string>& brokeOff);
    void setPreviewActive(bool on);
    void deviceWasConnected();
    void deviceWasDisconnected(const platform::CaptureDevice& device);

    std::shared_ptr<platform::IOSDeviceBackend> m_backend;
    std::vector<platform::CaptureDevice> m_availableDevices;
    bool m_isRecording = false;
    bool m_isPreviewActive = false;

    std::unique_ptr<platform::CameraSource> m_previewSession;
    std::unique_ptr<platform::CameraSource> m_captureSession;
    std::shared_ptr<platform::MovieFileOutput> m_movieFileOutput;
    std::optional<platform::CaptureDevice> m_currentDevice;
    iOSRecordingQuality m_quality = iOSRecordingQuality::high;
    bool m_muteAudio = false;
    std::optional<std::filesystem::path> m_outputURL;
    bool m_useH265 = false;
    std::weak_ptr<iOSDeviceRecordingDelegate> m_recordingDelegate;
    uint64_t m_recordingGeneration = 0; // which recording a late end belongs to

    std::shared_ptr<std::mutex> m_handlerMutex = std::make_shared<std::mutex>();
    std::shared_ptr<FrameHandler> m_previewFrameHandler = std::make_shared<FrameHandler>();
};

} // namespace qv

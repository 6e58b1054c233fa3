#pragma once
// The camera source of the recorder. It opens one camera (Video4Linux2, or the synthetic camera
// in tests) through the shared camera stream hub, hands every frame, BGRA and stamped on
// HostClock, to `frameHandler`, to a preview layer when one was made, and, in a recording
// package, to the camera file's writer (see the writer members below).
//
// Threads: the owners call set-up, preview, start, stop and clean-up from the main thread (the
// preparation may set up from a background task). Start and stop run in order on the hub's
// worker; `isCapturing` turns true or false on the main thread afterwards. Frames arrive on the
// camera's capture thread, one at a time; `frameHandler` runs there, and each frame the camera
// drops is printed there ("Camera frame dropped"). The engine's state, the camera writer's
// session claim included, sits behind one lock (`Guarded`), never held while a writer or a
// handler is called.

#include "capture/CameraLayerWriter.h"
#include "capture/CameraPreviewLayer.h"
#include "platform/camera/CameraFormat.h"
#include "platform/core/CaptureDevice.h"
#include "platform/core/Guarded.h"
#include "platform/core/MediaTime.h"
#include "platform/core/SampleBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv {

enum class CameraAuthorizationStatus { notDetermined, restricted, denied, authorized };

class CameraCaptureEngine {
public:
    using FrameHandler = std::function<void(const platform::SampleBufferRef&)>;
    struct VideoDimensions {
        int32_t width = 0;
        int32_t height = 0;
        bool operator==(const VideoDimensions&) const = default;
    };

    // Cameras present now, in device order (the synthetic camera only when enabled).
    static std::vector<platform::CaptureDevice> discoverCameras();
    // The first camera, or none.
    static std::optional<platform::CaptureDevice> defaultCamera();
    // Denied when there are cameras and this user may open none of them (not in the "video"
    // group, or a sandbox without camera access); authorized otherwise.
    static CameraAuthorizationStatus checkCameraPermission();
    // Linux asks nobody: the completion gets whether access is possible now, on the main thread.
    static void requestCameraPermission(std::function<void(bool)> completion);
    // Schedules the permission alert on the main thread and returns at once.
    static void showCameraPermissionAlert();

    CameraCaptureEngine();
    ~CameraCaptureEngine(); // cleanup(), and no frame reaches the engine afterwards
    CameraCaptureEngine(const CameraCaptureEngine&) = delete;
    CameraCaptureEngine& operator=(const CameraCaptureEngine&) = delete;

    // Chooses the camera and its format (the largest picture at 30 fps or more); does not
    // start it. Throws RecordingError: permissionDenied(camera) (after scheduling the alert),
    // captureDeviceUnavailable, or invalidConfiguration when no format can be read.
    void setupCamera(const platform::CaptureDevice& device);
    // A preview on the set-up camera; nullptr before set-up. Each call makes a new layer.
    std::shared_ptr<CameraPreviewLayer> createPreviewLayer();
    void startCapture();
    void stopCapture();
    void toggleFlip();
    // The camera file takes frames only while neither the user's pause nor a screen stream's
    // restart holds it; the two are set apart, so neither can lift the other.
    void setRecordingPaused(bool paused);
    void setHeldForStreamRestart(bool held);
    void cleanup();
    // Size of the frames the camera delivers (once started) or will deliver; none before set-up.
    std::optional<VideoDimensions> activeVideoDimensions() const;

    bool isCapturing() const { return m_isCapturing; }
    bool isFlipped() const { return *m_flipped; }
    void setFlipped(bool flipped);
    bool isRecordingPaused() const { return m_isRecordingPaused; }
    FrameHandler frameHandler() const;
    void setFrameHandler(FrameHandler handler);
    std::optional<platform::CaptureDevice> currentDevice() const;

    // The camera file of a recording package.
    void configureSeparateWriter(std::shared_ptr<CameraLayerWriter> writer);
    // Why the camera stopped feeding the attached camera file: its start failed, or its stream
    // ended with an error. None while it streams, or once a later start has worked; reset by
    // attaching or detaching a writer.
    std::optional<std::string> cameraFileFailure() const;
    void startWriterSessionIfNeeded(platform::MediaTime sourceTime);
    void addTimeOffset(platform::MediaTime offset);
    std::shared_ptr<CameraLayerWriter> getCameraWriter() const;
    void clearSeparateWriter();
    bool isSeparateLayerRecording() const;
    void setSeparateLayerRecording(bool on);
    std::optional<platform::MediaTime> syncedSessionStartTime() const;
    void setSyncedSessionStartTime(std::optional<platform::MediaTime> time);

private:
    struct Sink;
    void captureOutput(const platform::SampleBufferRef& frame);
    // The stream ended with an error, or did not start: nothing runs, so a later start opens
    // the camera again.
    void streamEnded(const std::string& failure);
    bool appendToSeparateWriter(const platform::SampleBufferRef& frame);
    void updateFlipTransform();

    static std::atomic<int64_t> s_delegateCallCount;

    std::shared_ptr<Sink> m_sink;
    uint64_t m_viewer = 0;

    // What the owner sets and the capture thread reads.
    struct State {
        std::optional<platform::CaptureDevice> currentDevice;
        std::optional<platform::CameraFormat> format;
        std::optional<platform::CameraFormat> deliveredFormat;
        std::shared_ptr<CameraPreviewLayer> previewLayer;
        FrameHandler frameHandler;
        bool wanted = false; // a start is asked for and no stop since
        std::shared_ptr<CameraLayerWriter> cameraWriter;
        bool isSeparateLayerRecording = false;
        std::optional<platform::MediaTime> syncedSessionStartTime;
        int64_t cameraFrameCount = 0;
        bool cameraWriterFailedLogged = false;
        bool sessionStarted = false; // the writer's session, claimed by one frame
        std::optional<std::string> cameraFileFailure;
    };
    platform::Guarded<State> m_state;

    std::atomic<bool> m_isCapturing { false };
    std::atomic<bool> m_isRecordingPaused { false };
    std::atomic<bool> m_isHeldForStreamRestart { false };
    std::shared_ptr<std::atomic<bool>> m_flipped = std::make_shared<std::atomic<bool>>(false);
};

} // namespace qv

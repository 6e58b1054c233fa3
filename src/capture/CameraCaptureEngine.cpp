/*
 * Frames arrive from the shared camera hub on its capture thread and captureOutput() passes each
 * one on to the camera file, the frame handler and the preview layer. setupCamera() has to succeed
 * first: startCapture() does nothing without the device and format it stores. Starting and
 * stopping change State::wanted at once, while m_isCapturing follows on the main thread when the
 * hub reports back. The hub's callbacks reach the engine through a weak reference to Sink and take
 * Sink's mutex before the state lock, an order new code must keep.
 */
#include "capture/CameraCaptureEngine.h"

#include "capture/CaptureLogging.h"
#include "model/PermissionType.h"
#include "model/RecordingError.h"
#include "platform/camera/CameraDirectory.h"
#include "platform/camera/CameraFormatChoice.h"
#include "platform/camera/CameraStreamHub.h"
#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "services/ErrorReporter.h"

#include <QProcess>
#include <QStandardPaths>

#include <utility>

namespace qv {

using namespace platform;

namespace {

const char* boolText(bool b)
{
    return b ? "true" : "false";
}

} // namespace

// The hub's handlers reach the engine through this, so a frame in flight holds off the
// engine's destruction and no frame arrives afterwards.
struct CameraCaptureEngine::Sink {
    // Held for the whole of captureOutput(), the frame handler included. A handler must therefore
    // not destroy the engine, as the destructor takes this same non-recursive mutex.
    std::mutex mutex;
    CameraCaptureEngine* engine = nullptr;
};

// Shared by all engines in the process, so captureOutput() logs the first three frames overall,
// not the first three of each engine.
std::atomic<int64_t> CameraCaptureEngine::s_delegateCallCount { 0 };

std::vector<CaptureDevice> CameraCaptureEngine::discoverCameras()
{
    std::vector<CaptureDevice> cameras;
    for (auto& info : CameraDirectory::devices())
        cameras.push_back(info.device);
    return cameras;
}

std::optional<CaptureDevice> CameraCaptureEngine::defaultCamera()
{
    auto cameras = discoverCameras();
    if (cameras.empty())
        return std::nullopt;
    return cameras.front();
}

CameraAuthorizationStatus CameraCaptureEngine::checkCameraPermission()
{
    auto devices = CameraDirectory::devices();
    // One camera that opens is enough: with one denied and one open, both flags are true and the
    // result is authorized. With no cameras both stay false, which also gives authorized;
    // setupCamera() is where a missing camera shows up.
    bool anyOpen = false, anyDenied = false;
    for (const auto& d : devices)
        (d.accessDenied ? anyDenied : anyOpen) = true;
    return anyDenied && !anyOpen ? CameraAuthorizationStatus::denied
                                 : CameraAuthorizationStatus::authorized;
}

void CameraCaptureEngine::requestCameraPermission(std::function<void(bool)> completion)
{
    // The answer is settled here on the caller's thread, so a change of access before the
    // completion runs is not seen.
    bool granted = checkCameraPermission() == CameraAuthorizationStatus::authorized;
    runOnMain([completion = std::move(completion), granted] {
        if (completion)
            completion(granted);
    });
}

void CameraCaptureEngine::showCameraPermissionAlert()
{
    runOnMain([] {
        bool open = ErrorReporter::showConfirmation("Camera Permission Required",
            "quorvantelis needs permission to access your camera for overlay functionality.\n\n"
            "Add your user to the \"video\" group (sudo usermod -aG video $USER), then log out and "
            "back in. In a sandboxed installation (Flatpak, Snap), allow camera access in its "
            "permissions.",
            "Open Settings", "Cancel");
        if (!open)
            return;
        // The desktop's camera privacy settings where the desktop has them (GNOME).
        QString settings = QStandardPaths::findExecutable("gnome-control-center");
        // The search gives an empty string when the program is absent, and startDetached() returns
        // false when it can't be launched; both end in the log line.
        if (settings.isEmpty() || !QProcess::startDetached(settings, { "camera" }))
            qCInfo(lcCapture) << "No camera settings to open on this desktop";
    });
}

CameraCaptureEngine::CameraCaptureEngine()
    : m_sink(std::make_shared<Sink>())
    , m_viewer(CameraStreamHub::shared().newViewer())
{
    m_sink->engine = this;
}

CameraCaptureEngine::~CameraCaptureEngine()
{
    // Must come before the lock below, because the hub's callbacks take the same mutex. Once the
    // pointer is null, callbacks still queued find no engine and leave it alone.
    cleanup();
    std::lock_guard lock(m_sink->mutex); // waits for a frame in flight
    m_sink->engine = nullptr;
}

void CameraCaptureEngine::setupCamera(const CaptureDevice& device)
{
    // Looked up afresh by ID, so a camera unplugged since it was listed yields nothing here, and
    // its access state is the present one.
    std::optional<CameraDeviceInfo> info = CameraDirectory::device(device.uniqueID);
    if (info && info->accessDenied) {
        showCameraPermissionAlert();
        throw RecordingError::permissionDenied(PermissionType::camera);
    }
    if (!info)
        throw RecordingError::captureDeviceUnavailable();
    std::optional<CameraFormat> format = chooseCameraFormat(info->formats);
    if (!format)
        throw RecordingError::invalidConfiguration("Cannot add video output to camera session");
    // Written after every check has passed, so a failed set-up keeps the earlier camera and
    // format. A running capture is not switched over: startCapture() returns early while `wanted`
    // is set, so a new choice needs a stop and a start.
    m_state.with([&](State& s) {
        s.currentDevice = info->device;
        s.format = format;
        s.deliveredFormat.reset();
    });
    consoleLine("Camera setup completed with device: " + info->device.localizedName);
}

std::shared_ptr<CameraPreviewLayer> CameraCaptureEngine::createPreviewLayer()
{
    return m_state.with([&](State& s) -> std::shared_ptr<CameraPreviewLayer> {
        if (!s.currentDevice)
            return nullptr;
        auto layer = std::make_shared<CameraPreviewLayer>();
        // The flip setting belongs to the engine and outlives layers, so a new layer has to be
        // given its present value.
        layer->setMirrored(*m_flipped);
        // Replaces the layer made before, which gets no further frames or flips from this engine.
        s.previewLayer = layer;
        return layer;
    });
}

void CameraCaptureEngine::startCapture()
{
    std::string deviceID;
    CameraFormat format;
    // Testing and setting `wanted` under one lock lets a single caller through when two start at
    // once. The ID and format are copied out so that the hub is called without the lock.
    const bool starts = m_state.with([&](State& s) {
        if (!s.currentDevice || !s.format || s.wanted)
            return false;
        s.wanted = true;
        deviceID = s.currentDevice->uniqueID;
        format = *s.format;
        return true;
    });
    if (!starts)
        return;
    // Weak, so handlers kept by the hub don't keep the sink alive. Each callback's own lock()
    // keeps the mutex in existence while it is held.
    std::weak_ptr<Sink> weak = m_sink;
    // The callbacks are, in order: a frame, an end with an error, a count of dropped frames, and
    // the outcome of the join.
    CameraStreamHub::shared().join(
        m_viewer, deviceID, format,
        [weak](const SampleBufferRef& frame) {
            if (auto sink = weak.lock()) {
                std::lock_guard lock(sink->mutex);
                if (sink->engine)
                    sink->engine->captureOutput(frame);
            }
        },
        [weak](const std::string& message) {
            consoleLine("❌ Camera capture stopped: " + message);
            if (auto sink = weak.lock()) {
                std::lock_guard lock(sink->mutex);
                if (sink->engine)
                    sink->engine->streamEnded(message);
            }
        },
        [](int count) {
            for (int i = 0; i < count; ++i)
                consoleLine("Camera frame dropped");
        },
        [weak](const CameraStreamHub::JoinResult& result) {
            // An absent format marks a failed join. streamEnded() then clears `wanted`, without
            // which later calls to startCapture() would be ignored.
            if (!result.format) {
                consoleLine("❌ Camera capture failed to start: " + result.error);
                if (result.permissionDenied)
                    showCameraPermissionAlert();
                if (auto sink = weak.lock()) {
                    std::lock_guard lock(sink->mutex);
                    if (sink->engine)
                        sink->engine->streamEnded(result.error);
                }
                return;
            }
            if (auto sink = weak.lock()) {
                std::lock_guard lock(sink->mutex);
                if (sink->engine)
                    sink->engine->m_state.with([&](State& s) {
                        s.deliveredFormat = result.format;
                        // Streaming again: an earlier failure no longer holds the file back.
                        s.cameraFileFailure.reset();
                    });
            }
            runOnMain([weak] {
                if (auto sink = weak.lock()) {
                    std::lock_guard lock(sink->mutex);
                    if (sink->engine)
                        sink->engine->m_isCapturing = true;
                }
                consoleLine("Camera capture started");
            });
        });
}

void CameraCaptureEngine::stopCapture()
{
    // `wanted` falls at once, so a start right after this is accepted even though the hub has not
    // yet finished leaving.
    const bool stops = m_state.with([](State& s) {
        if (!s.currentDevice || !s.wanted)
            return false;
        s.wanted = false;
        return true;
    });
    if (!stops)
        return;
    std::weak_ptr<Sink> weak = m_sink;
    // isCapturing() stays true until the hub has run this callback and the main thread has taken
    // its turn. m_viewer is kept and serves the next join.
    CameraStreamHub::shared().leave(m_viewer, [weak] {
        runOnMain([weak] {
            if (auto sink = weak.lock()) {
                std::lock_guard lock(sink->mutex);
                if (sink->engine)
                    sink->engine->m_isCapturing = false;
            }
            consoleLine("Camera capture stopped");
        });
    });
}

void CameraCaptureEngine::streamEnded(const std::string& failure)
{
    const bool wasWanted = m_state.with([&](State& s) {
        // Noted before `wanted` is looked at, so a failure that crosses with a stop still counts
        // against the file. The first reason is kept; later ones don't replace it.
        if (s.isSeparateLayerRecording && s.cameraWriter && !s.cameraFileFailure)
            s.cameraFileFailure = failure;
        return std::exchange(s.wanted, false);
    });
    if (!wasWanted)
        return; // stopped meanwhile: the stop reports the end
    std::weak_ptr<Sink> weak = m_sink;
    runOnMain([weak] {
        if (auto sink = weak.lock()) {
            std::lock_guard lock(sink->mutex);
            // A start asked for since then is under way: it tells its own outcome.
            if (sink->engine && !sink->engine->m_state.get(&State::wanted))
                sink->engine->m_isCapturing = false;
        }
    });
}

std::optional<std::string> CameraCaptureEngine::cameraFileFailure() const
{
    return m_state.get(&State::cameraFileFailure);
}

void CameraCaptureEngine::setFlipped(bool flipped)
{
    *m_flipped = flipped;
    updateFlipTransform();
}

void CameraCaptureEngine::toggleFlip()
{
    // Reads and writes the flag in two steps, so toggles rely on coming from one thread.
    setFlipped(!*m_flipped);
}

void CameraCaptureEngine::updateFlipTransform()
{
    // The posted call below holds the layer and the shared flag, not the engine, so it stays valid
    // if the engine goes first. Two toggles from false that both precede it leave false, and both
    // calls then set false.
    const auto layer = m_state.get(&State::previewLayer);
    if (!layer)
        return;
    // Applied on the main thread with the value it has then, so quick toggles settle on the
    // last one.
    runOnMain([layer, flag = m_flipped] { layer->setMirrored(*flag); });
}

void CameraCaptureEngine::setRecordingPaused(bool paused)
{
    // Holds back the camera file alone; the frame handler and preview go on receiving frames.
    m_isRecordingPaused = paused;
}

void CameraCaptureEngine::setHeldForStreamRestart(bool held)
{
    m_isHeldForStreamRestart = held;
}

void CameraCaptureEngine::cleanup()
{
    // Has to run before the state is cleared: stopCapture() returns early without a current
    // device, and the hub would then never be told to leave.
    stopCapture();
    // The session fields and cameraFileFailure are left as they are, so the reason for a failure
    // can still be read after clean-up.
    m_state.with([](State& s) {
        s.currentDevice.reset();
        s.format.reset();
        s.deliveredFormat.reset();
        s.previewLayer.reset();
        s.frameHandler = nullptr;
        s.cameraWriter.reset();
        s.isSeparateLayerRecording = false;
    });
    m_isRecordingPaused = false;
    m_isHeldForStreamRestart = false;
    consoleLine("Camera engine cleaned up");
}

std::optional<CameraCaptureEngine::VideoDimensions>
CameraCaptureEngine::activeVideoDimensions() const
{
    return m_state.with([](const State& s) -> std::optional<VideoDimensions> {
        if (!s.currentDevice)
            return std::nullopt;
        // What the hub reported wins over what was chosen: with 1920x1080 chosen and 1280x720
        // delivered, the answer changes from the first to the second once the join succeeds.
        const auto& f = s.deliveredFormat ? s.deliveredFormat : s.format;
        if (!f)
            return std::nullopt;
        return VideoDimensions { f->width, f->height };
    });
}

CameraCaptureEngine::FrameHandler CameraCaptureEngine::frameHandler() const
{
    return m_state.get(&State::frameHandler);
}

void CameraCaptureEngine::setFrameHandler(FrameHandler handler)
{
    m_state.set(&State::frameHandler, std::move(handler));
}

std::optional<CaptureDevice> CameraCaptureEngine::currentDevice() const
{
    return m_state.get(&State::currentDevice);
}

void CameraCaptureEngine::captureOutput(const SampleBufferRef& frame)
{
    int64_t count = ++s_delegateCallCount;
    bool separate;
    FrameHandler handler;
    std::shared_ptr<CameraPreviewLayer> layer;
    // One lock gives a matching set of copies, and the calls below run without it, so a handler
    // may use the engine's accessors. The copies also keep the handler and layer alive for this
    // frame if they are replaced meanwhile.
    m_state.with([&](const State& s) {
        separate = s.isSeparateLayerRecording;
        handler = s.frameHandler;
        layer = s.previewLayer;
    });
    if (count <= 3)
        consoleLine("📷 Camera delegate received frame #" + std::to_string(count)
            + ", isSeparateLayerRecording: " + boolText(separate));
    // The result is ignored on purpose of delivery: a frame the file refuses still goes to the
    // handler and preview.
    if (separate && !m_isRecordingPaused && !m_isHeldForStreamRestart)
        appendToSeparateWriter(frame);
    if (handler)
        handler(frame);
    if (layer)
        layer->setLatestFrame(frame);
}

} // namespace qv

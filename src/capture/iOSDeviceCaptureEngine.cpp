#include "capture/iOSDeviceCaptureEngine.h"

#include "capture/CaptureLogging.h"
#include "model/RecordingError.h"
#include "platform/core/MainThread.h"
#include "platform/core/SerialQueue.h"
#include "platform/writer/MovieFileOutput.h"

#include <QPointer>

#include <stdexcept>

namespace qv {

using namespace platform;

namespace {

// Closes the devices' movie files off the main thread, one at a time in the order the
// recordings stopped. Destroyed at exit after finishing what it holds.
SerialQueue& finishQueue()
{
    static SerialQueue queue("qv-ios-finish");
    return queue;
}

} // namespace

iOSDeviceCaptureEngine::iOSDeviceCaptureEngine()
    : iOSDeviceCaptureEngine(IOSDeviceBackend::usb())
{
}

iOSDeviceCaptureEngine::iOSDeviceCaptureEngine(std::shared_ptr<IOSDeviceBackend> backend)
    : m_backend(std::move(backend))
{
    discoverDevices();
    QPointer<iOSDeviceCaptureEngine> self(this);
    m_backend->setChangeHandler(
        [self](IOSDeviceBackend::Change change, const CaptureDevice& device) {
            runOnMain([self, change, device] {
                if (!self)
                    return;
                if (change == IOSDeviceBackend::Change::connected)
                    self->deviceWasConnected();
                else
                    self->deviceWasDisconnected(device);
            });
        });
}

iOSDeviceCaptureEngine::~iOSDeviceCaptureEngine()
{
    m_backend->setChangeHandler(nullptr);
    // The capture threads end with the engine: nothing may reach it afterwards.
    if (m_previewSession)
        m_previewSession->stop();
    if (m_captureSession)
        m_captureSession->stop();
}

void iOSDeviceCaptureEngine::setPreviewFrameHandler(FrameHandler handler)
{
    std::lock_guard lock(*m_handlerMutex);
    *m_previewFrameHandler = std::move(handler);
}

void iOSDeviceCaptureEngine::discoverDevices()
{
    std::vector<CaptureDevice> found;
    for (auto& d : m_backend->devices())
        if (d.kind == CaptureDeviceKind::iOSDevice)
            found.push_back(d);
    m_availableDevices = std::move(found);
    emit availableDevicesChanged();
}

void iOSDeviceCaptureEngine::deviceWasConnected()
{
    discoverDevices();
}

void iOSDeviceCaptureEngine::deviceWasDisconnected(const CaptureDevice& device)
{
    if (m_currentDevice && m_currentDevice->uniqueID == device.uniqueID)
        stopRecording(); // the preview of that device is left to its owner
    discoverDevices();
}

void iOSDeviceCaptureEngine::setRecording(bool on)
{
    if (m_isRecording == on)
        return;
    m_isRecording = on;
    emit isRecordingChanged(on);
}

void iOSDeviceCaptureEngine::setPreviewActive(bool on)
{
    if (m_isPreviewActive == on)
        return;
    m_isPreviewActive = on;
    emit isPreviewActiveChanged(on);
}

void iOSDeviceCaptureEngine::startPreview(const CaptureDevice& device, iOSRecordingQuality quality)
{
    if (m_isPreviewActive)
        return;
    auto session = m_backend->openScreen(device, sessionPreset(quality));
    session->start(
        [mutex = m_handlerMutex, handler = m_previewFrameHandler](const SampleBufferRef& frame) {
            FrameHandler h;
            {
                std::lock_guard lock(*mutex);
                h = *handler;
            }
            if (h)
                h(frame);
        },
        {}, {});
    m_previewSession = std::move(session);
    m_currentDevice = device;
    setPreviewActive(true);
}

void iOSDeviceCaptureEngine::stopPreview()
{
    if (m_previewSession)
        m_previewSession->stop();
    m_previewSession.reset();
    setPreviewActive(false);
}

void iOSDeviceCaptureEngine::startRecording(const CaptureDevice& device,
    const std::filesystem::path& outputURL, iOSRecordingQuality quality, bool muteAudio,
    bool useH265, std::weak_ptr<iOSDeviceRecordingDelegate> delegate)
{
    // A start while recording changes nothing: replacing the running recording would drop its
    // file and its delegate's answer.
    if (m_isRecording)
        return;
    m_quality = quality;
    m_muteAudio = muteAudio; // the screens we can open carry no sound: nothing to remove
    m_useH265 = useH265;
    m_outputURL = outputURL;
    m_recordingDelegate = delegate;

    auto session = m_backend->openScreen(device, sessionPreset(quality));
    std::shared_ptr<MovieFileOutput> output;
    try {
        const CameraFormat& f = session->format();
        output = std::make_shared<MovieFileOutput>(
            outputURL, f.width, f.height, int(f.frameRate + 0.5), useH265);
    } catch (const std::exception& e) {
        qCWarning(lcCapture) << "iOS device recording:" << e.what();
        throw RecordingError::encoderInitializationFailed();
    }
    output->setStartedHandler([delegate] {
        runOnMain([delegate] {
            if (auto d = delegate.lock())
                d->deviceRecordingDidStart();
        });
    });
    const uint64_t generation = ++m_recordingGeneration;
    QPointer<iOSDeviceCaptureEngine> self(this);
    // The device stopped on its own: the recording ends there, keeping what it holds, and its
    // delegate hears why.
    auto brokeOff = [self, generation](const std::string& message) {
        runOnMain([self, generation, message] {
            if (self && self->m_recordingGeneration == generation && self->m_isRecording)
                self->endRecording(message);
        });
    };
    session->start([output](const SampleBufferRef& frame) { output->append(frame); }, brokeOff, {});
    m_captureSession = std::move(session);
    m_movieFileOutput = output;
    m_currentDevice = device;
    setRecording(true);
}

void iOSDeviceCaptureEngine::stopRecording()
{
    endRecording(std::nullopt);
}

void iOSDeviceCaptureEngine::endRecording(const std::optional<std::string>& brokeOff)
{
    if (!m_isRecording)
        return;
    if (brokeOff)
        qCWarning(lcCapture) << "iOS device recording broke off:" << brokeOff->c_str();
    if (m_captureSession)
        m_captureSession->stop(); // no frame after this
    m_captureSession.reset();
    auto output = std::move(m_movieFileOutput);
    setRecording(false);
    if (!output)
        return;
    // The file is closed off the main thread and announced afterwards, like a device's file
    // output reports its end. The end belongs to this recording: by the time it arrives a
    // newer one may be running, and that one stays on.
    QPointer<iOSDeviceCaptureEngine> self(this);
    std::weak_ptr<iOSDeviceRecordingDelegate> delegate = m_recordingDelegate;
    const uint64_t generation = m_recordingGeneration;
    finishQueue().async([output, self, delegate, generation, brokeOff] {
        std::optional<std::string> error = output->finish();
        std::filesystem::path url = output->url();
        // A recording that broke off failed, but what it recorded is kept.
        if (!error && brokeOff)
            error = "The recording broke off (" + *brokeOff + "). What was recorded is kept in "
                + url.string();
        runOnMain([self, delegate, error, url, generation] {
            if (self && self->m_recordingGeneration == generation)
                self->setRecording(false);
            auto d = delegate.lock();
            if (!d)
                return;
            if (error)
                d->deviceRecordingDidFail(std::runtime_error(*error));
            else
                d->deviceRecordingDidFinish(url);
        });
    });
}

void iOSDeviceCaptureEngine::cleanup()
{
    stopRecording();
    stopPreview();
    m_currentDevice.reset();
}

} // namespace qv

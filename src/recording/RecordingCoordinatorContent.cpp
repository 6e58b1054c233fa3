// The shareable-content cache with its one shared load, dropped when the monitors change,
// prewarming of the content and the camera, and the display a display recording captures.

#include "recording/RecordingCoordinator.h"

#include "model/RecordingError.h"
#include "platform/core/Console.h"
#include "platform/core/OffMainJob.h"
#include "platform/x11/ScreenEventWatcher.h"
#include "services/ScreenRecordingPermission.h"

namespace qv {

struct RecordingCoordinator::ContentLoad {
    std::shared_ptr<platform::OffMainJob<platform::ShareableContentSnapshot>> job;
    uint64_t displayGeneration = 0; // the monitors it read
};

void RecordingCoordinator::followDisplayChanges()
{
    if (m_displayChanges)
        return;
    QPointer<RecordingCoordinator> self(this);
    m_displayChanges = platform::ScreenEventWatcher::observe(
        platform::ScreenEvent::screenParametersChanged, [self] {
            if (self)
                self->dropShareableContent();
        });
}

void RecordingCoordinator::dropShareableContent()
{
    ++m_displayGeneration;
    m_cachedShareableContent.reset();
    m_cachedShareableContentUpdatedAt.reset();
    // A load under way read the old monitors: the next caller starts a new one.
    m_shareableContentLoadTask.reset();
}

void RecordingCoordinator::cacheShareableContent(
    const platform::ShareableContentSnapshot& content, uint64_t displayGeneration)
{
    if (displayGeneration != m_displayGeneration)
        return;
    m_cachedShareableContent = content;
    m_cachedShareableContentUpdatedAt = std::chrono::system_clock::now();
}

bool RecordingCoordinator::isCacheFresh(Date storedAt, Date now)
{
    const std::chrono::duration<double> age = now - storedAt;
    return age.count() < shareableContentCacheTTL;
}

QCoro::Task<platform::ShareableContentSnapshot> RecordingCoordinator::loadShareableContent(
    bool force, bool promptForPermission)
{
    const auto alive = m_alive; // a coordinator destroyed meanwhile is not touched again
    markStartupPhase("shareableContent.permission.begin");
    co_await ScreenRecordingPermission::ensureAuthorized(promptForPermission);
    if (!*alive)
        throw RecordingError::captureDeviceUnavailable();
    markStartupPhase("shareableContent.permission.end");

    if (!force && m_cachedShareableContent && m_cachedShareableContentUpdatedAt
        && isCacheFresh(*m_cachedShareableContentUpdatedAt, std::chrono::system_clock::now())) {
        markStartupPhase("shareableContent.cacheHit");
        // A copy: QCoro moves from an lvalue handed to co_return, which would empty the cache.
        co_return platform::ShareableContentSnapshot(*m_cachedShareableContent);
    }

    if (!force && m_shareableContentLoadTask) {
        auto joined = m_shareableContentLoadTask;
        markStartupPhase("shareableContent.awaitInFlight.begin");
        co_await joined->job->finished();
        if (!*alive)
            throw RecordingError::captureDeviceUnavailable();
        std::exception_ptr failure;
        std::optional<platform::ShareableContentSnapshot> loaded;
        try {
            loaded = joined->job->result();
            markStartupPhase("shareableContent.awaitInFlight.end");
            if (loaded->displays.empty())
                throw RecordingError::captureDeviceUnavailable();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            // A load that read the monitors before they changed is not what is on screen now.
            if (joined->displayGeneration == m_displayGeneration) {
                cacheShareableContent(*loaded, joined->displayGeneration);
                co_return std::move(*loaded);
            }
            co_return co_await loadShareableContent(force, promptForPermission);
        }
        markStartupPhase("shareableContent.awaitInFlight.failed");
        // Only the load that failed is forgotten, never a newer one another caller started.
        if (m_shareableContentLoadTask == joined)
            m_shareableContentLoadTask.reset();
        if (!promptForPermission)
            std::rethrow_exception(failure);
    }

    markStartupPhase("shareableContent.load.begin");
    if (m_startupProfiler)
        m_startupProfiler->incrementShareableContentLoads();
    // Heard from before the load reads the monitors, so a change while it runs drops its result.
    followDisplayChanges();
    auto load = std::make_shared<ContentLoad>();
    load->displayGeneration = m_displayGeneration;
    load->job = platform::OffMainJob<platform::ShareableContentSnapshot>::start(m_contentLoader);
    m_shareableContentLoadTask = load;
    co_await load->job->finished();
    if (!*alive)
        throw RecordingError::captureDeviceUnavailable();
    if (m_shareableContentLoadTask == load)
        m_shareableContentLoadTask.reset();
    std::exception_ptr failure;
    std::optional<platform::ShareableContentSnapshot> loaded;
    try {
        loaded = load->job->result();
        markStartupPhase("shareableContent.load.end");
        if (loaded->displays.empty())
            throw RecordingError::captureDeviceUnavailable();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (load->displayGeneration == m_displayGeneration) {
            cacheShareableContent(*loaded, load->displayGeneration);
            co_return std::move(*loaded);
        }
        co_return co_await loadShareableContent(force, promptForPermission);
    }
    markStartupPhase("shareableContent.load.failed");
    std::rethrow_exception(failure);
}

void RecordingCoordinator::prewarmShareableContent()
{
    // Fills the cache; a missing permission or a failed load is silently dropped.
    [](RecordingCoordinator* self) -> QCoro::Task<> {
        try {
            co_await self->loadShareableContent(false, false);
        } catch (...) {
        }
    }(this);
}

QCoro::Task<platform::ShareableDisplay> RecordingCoordinator::resolvePrimaryDisplay()
{
    const auto content = co_await loadShareableContent(false, true);
    if (content.displays.empty())
        throw RecordingError::captureDeviceUnavailable();
    co_return content.displays.front();
}

std::optional<platform::CaptureDevice> RecordingCoordinator::resolveCameraDevice(
    const std::optional<std::string>& name) const
{
    return RecordingPreparation::resolveCameraDevice(name);
}

void RecordingCoordinator::releasePrewarmedCamera()
{
    auto camera = std::exchange(m_cameraEngine, nullptr);
    m_prewarmedCameraDeviceName.reset();
    // A running preparation may have taken this camera to record with: it is only let go of
    // then, and closes once nothing holds it.
    if (camera && m_recordingState.kind() != RecordingState::Kind::preparing) {
        camera->stopCapture();
        camera->cleanup();
    }
}

void RecordingCoordinator::prewarmCamera(const std::optional<std::string>& deviceName)
{
    const auto kind = m_recordingState.kind();
    // From ready on, the camera is the recording's.
    if (kind != RecordingState::Kind::idle && kind != RecordingState::Kind::preparing)
        return;
    const std::string requested = deviceName && !deviceName->empty() ? *deviceName : "default";
    if (m_cameraEngine && m_prewarmedCameraDeviceName == requested) {
        if (!m_cameraEngine->isCapturing())
            m_cameraEngine->startCapture();
        return;
    }
    releasePrewarmedCamera();

    const auto device = resolveCameraDevice(requested);
    if (!device) {
        platform::consoleLine("⚠️ Prewarm camera failed: device not found");
        return;
    }
    auto engine = std::make_shared<CameraCaptureEngine>();
    try {
        engine->setupCamera(*device);
    } catch (const std::exception& error) {
        platform::consoleLine(std::string("⚠️ Prewarm camera failed: ") + error.what());
        return;
    }
    engine->startCapture();
    m_cameraEngine = std::move(engine);
    m_prewarmedCameraDeviceName = requested;
    platform::consoleLine("✅ Prewarmed camera: " + device->localizedName);
}

void RecordingCoordinator::stopPrewarmedCamera()
{
    const auto kind = m_recordingState.kind();
    if (kind != RecordingState::Kind::idle && kind != RecordingState::Kind::preparing)
        return;
    releasePrewarmedCamera();
}

} // namespace qv

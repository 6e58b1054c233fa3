// The shareable-content cache with its one shared load, prewarming of the content and the
// camera, and the display a display recording captures.

#include "recording/RecordingCoordinator.h"

#include "model/RecordingError.h"
#include "platform/core/Console.h"
#include "platform/core/OffMainJob.h"
#include "services/ScreenRecordingPermission.h"

namespace qv {

struct RecordingCoordinator::ContentLoad {
    std::shared_ptr<platform::OffMainJob<platform::ShareableContentSnapshot>> job;
};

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
        try {
            auto content = joined->job->result();
            markStartupPhase("shareableContent.awaitInFlight.end");
            if (content.displays.empty())
                throw RecordingError::captureDeviceUnavailable();
            m_cachedShareableContent = content;
            m_cachedShareableContentUpdatedAt = std::chrono::system_clock::now();
            co_return content;
        } catch (...) {
            failure = std::current_exception();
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
    auto load = std::make_shared<ContentLoad>();
    load->job = platform::OffMainJob<platform::ShareableContentSnapshot>::start(m_contentLoader);
    m_shareableContentLoadTask = load;
    co_await load->job->finished();
    if (!*alive)
        throw RecordingError::captureDeviceUnavailable();
    std::exception_ptr failure;
    try {
        auto content = load->job->result();
        markStartupPhase("shareableContent.load.end");
        if (content.displays.empty())
            throw RecordingError::captureDeviceUnavailable();
        m_cachedShareableContent = content;
        m_cachedShareableContentUpdatedAt = std::chrono::system_clock::now();
        if (m_shareableContentLoadTask == load)
            m_shareableContentLoadTask.reset();
        co_return content;
    } catch (...) {
        failure = std::current_exception();
    }
    markStartupPhase("shareableContent.load.failed");
    if (m_shareableContentLoadTask == load)
        m_shareableContentLoadTask.reset();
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

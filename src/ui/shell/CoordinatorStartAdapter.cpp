/*
 * Passes each call straight on and keeps no recording state of its own. Startup traces,
 * prewarming, preparing and starting go to the coordinator given at construction, while the three
 * camera head calls go to the shared FloatingCameraHeadController instead.
 */
#include "ui/shell/CoordinatorStartAdapter.h"

#include "recording/RecordingCoordinator.h"
#include "ui/overlays/FloatingCameraHeadController.h"

namespace qv::ui {

// Only a reference is kept, so the coordinator must outlive this adapter.
CoordinatorStartAdapter::CoordinatorStartAdapter(RecordingCoordinator& coordinator)
    : m_coordinator(coordinator)
{
}

void CoordinatorStartAdapter::beginStartupTrace(const std::string& source)
{
    m_coordinator.beginStartupTrace(source);
}

void CoordinatorStartAdapter::markStartupEvent(const std::string& name)
{
    m_coordinator.markStartupEvent(name);
}

void CoordinatorStartAdapter::cancelStartupTrace(const std::string& reason)
{
    m_coordinator.cancelStartupTrace(reason);
}

void CoordinatorStartAdapter::prewarmShareableContent()
{
    m_coordinator.prewarmShareableContent();
}

void CoordinatorStartAdapter::prewarmCamera(const std::optional<std::string>& deviceName)
{
    m_coordinator.prewarmCamera(deviceName);
}

void CoordinatorStartAdapter::stopPrewarmedCamera()
{
    m_coordinator.stopPrewarmedCamera();
}

QCoro::Task<bool> CoordinatorStartAdapter::prepareRecording(
    RecordingMode mode, RecordingConfiguration configuration)
{
    // Hands back the coordinator's own task without a coroutine here; mode and configuration are
    // moved on, since this function owns its copies.
    return m_coordinator.prepareRecordingAttempt(std::move(mode), std::move(configuration));
}

QCoro::Task<bool> CoordinatorStartAdapter::startRecording()
{
    return m_coordinator.startRecordingAttempt();
}

std::optional<RecordingConfiguration> CoordinatorStartAdapter::configuration() const
{
    return m_coordinator.configuration();
}

// The caller gets no ownership: it has to lock the pointer and cope with a null result.
std::weak_ptr<iOSDeviceRecordingDelegate> CoordinatorStartAdapter::iOSDeviceDelegate() const
{
    return m_coordinator.iOSDeviceDelegate();
}

bool CoordinatorStartAdapter::canPrepare() const
{
    return m_coordinator.canPrepare();
}

QCoro::Task<platform::ShareableDisplay> CoordinatorStartAdapter::resolvePrimaryDisplay()
{
    // Unlike the two forwarded tasks above, this is a coroutine itself; an exception from the
    // awaited task is rethrown here and reaches whoever awaits the result.
    co_return co_await m_coordinator.resolvePrimaryDisplay();
}

void CoordinatorStartAdapter::hideFloatingCameraHead()
{
    FloatingCameraHeadController::shared().hide();
}

void CoordinatorStartAdapter::showFloatingCameraHead(
    const std::string& deviceName, QWidget* referenceWindow)
{
    // The window pointer is passed on unchecked, null included.
    FloatingCameraHeadController::shared().show(deviceName, referenceWindow);
}

void CoordinatorStartAdapter::switchFloatingCamera(const std::string& deviceName)
{
    FloatingCameraHeadController::shared().switchCamera(deviceName);
}

} // namespace qv::ui

// Construction, the published state, the state queries, the startup trace and the coordinator's
// own pointer hiding.

#include "recording/RecordingCoordinator.h"

#include "platform/core/Console.h"
#include "platform/core/Formatting.h"
#include "platform/core/MainThread.h"
#include "platform/x11/PointerMonitor.h"
#include "recording/RecordingLogging.h"
#include "recording/RecordingTimeline.h"

#include <QCoreApplication>
#include <QPointer>

namespace qv {

// Reports an iOS device engine's recording to the coordinator, for as long as it exists.
class RecordingCoordinator::DeviceDelegate : public iOSDeviceRecordingDelegate {
public:
    explicit DeviceDelegate(RecordingCoordinator* coordinator)
        : m_coordinator(coordinator)
    {
    }
    void deviceRecordingDidStart() override
    {
        if (m_coordinator)
            m_coordinator->deviceRecordingDidStart();
    }
    void deviceRecordingDidFinish(const std::filesystem::path& fileURL) override
    {
        if (m_coordinator)
            m_coordinator->deviceRecordingDidFinish(fileURL);
    }
    void deviceRecordingDidFail(const std::exception& error) override
    {
        if (m_coordinator)
            m_coordinator->deviceRecordingDidFail(error);
    }

private:
    QPointer<RecordingCoordinator> m_coordinator; // the engine calls on the main thread
};

RecordingCoordinator::RecordingCoordinator(RecordingWindows windows, QObject* parent)
    : QObject(parent)
    , m_windows(std::move(windows))
    , m_contentLoader(&RecordingPreparation::loadShareableContent)
    , m_cursorOverlayController(m_windows.cursorOverlay)
    , m_iOSDelegate(std::make_shared<DeviceDelegate>(this))
{
    qRegisterMetaType<RecordingState>();
    setupKeyboardShortcuts();
    setupTerminationHandler();
}

RecordingCoordinator::~RecordingCoordinator()
{
    *m_alive = false;
    ensureCursorRestored();
    // No capture handler may find its engines' owner half gone: they hold only shared state,
    // but stop calling into the writers of a recording nobody will finish.
    dropCaptureHandlers();
}

// MARK: published state

void RecordingCoordinator::setRecordingState(RecordingState state)
{
    const bool returnsToIdle = state.kind() == RecordingState::Kind::idle
        && m_recordingState.kind() != RecordingState::Kind::idle;
    m_recordingState = std::move(state);
    if (returnsToIdle)
        releaseRecordingMemory();
    emit recordingStateChanged(m_recordingState);
}

void RecordingCoordinator::setRecordingDuration(double seconds)
{
    m_recordingDuration = seconds;
    emit recordingDurationChanged(seconds);
}

void RecordingCoordinator::setPaused(bool paused)
{
    m_live->isPaused = paused;
    emit isPausedChanged(paused);
}

void RecordingCoordinator::setCountdownValue(int seconds)
{
    m_countdownValue = seconds;
    emit countdownValueChanged(seconds);
}

std::string RecordingCoordinator::formattedDuration() const
{
    return platform::formattedDuration(m_recordingDuration);
}

// MARK: process-wide hooks

void RecordingCoordinator::setupKeyboardShortcuts()
{
    if (!m_windows.shortcuts)
        return;
    QPointer<RecordingCoordinator> self(this);
    m_windows.shortcuts->registerHandler(KeyboardShortcuts::ShortcutKey::toggleMagnifier, [self] {
        platform::runOnMain([self] {
            if (self)
                self->m_cursorOverlayController.toggleMagnifier();
        });
    });
}

void RecordingCoordinator::setupTerminationHandler()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    QPointer<RecordingCoordinator> self(this);
    // Lasts for the rest of the process; does nothing once the coordinator is gone.
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [self] {
        if (self)
            self->applicationWillTerminate();
    });
}

void RecordingCoordinator::applicationWillTerminate()
{
    // Shows the pointer without touching the recording; isCursorHidden keeps its value.
    if (m_isCursorHidden)
        m_cursorHiding.reset();
}

// MARK: startup trace

void RecordingCoordinator::beginStartupTrace(const std::string& source)
{
    m_startupProfiler = std::make_unique<RecordingStartupProfiler>(source);
}

void RecordingCoordinator::markStartupPhase(const std::string& name)
{
    if (m_startupProfiler)
        m_startupProfiler->mark(name);
}

void RecordingCoordinator::finishStartupTrace(const std::string& finalPhase)
{
    auto profiler = std::move(m_startupProfiler);
    if (profiler)
        profiler->report(finalPhase);
}

void RecordingCoordinator::cancelStartupTrace(const std::string& reason)
{
    finishStartupTrace("cancelled." + reason);
}

// MARK: cursor

void RecordingCoordinator::hideCursorIfEnabled()
{
    if (!m_cursorOverlaySettings.hideSystemCursor || !m_cursorOverlaySettings.enabled
        || m_isCursorHidden)
        return;
    m_cursorHiding = platform::CursorHiding::hide();
    if (!m_cursorHiding)
        return; // the X server refused: the pointer stays, and so does our flag
    m_isCursorHidden = true;
    platform::consoleLine("🖱️ System cursor hidden for custom cursor overlay");
}

void RecordingCoordinator::showCursor()
{
    if (!m_isCursorHidden)
        return;
    m_cursorHiding.reset(); // shows only what this coordinator hid
    m_isCursorHidden = false;
    platform::consoleLine("🖱️ System cursor restored");
}

void RecordingCoordinator::ensureCursorRestored()
{
    if (m_isCursorHidden)
        showCursor();
}

} // namespace qv

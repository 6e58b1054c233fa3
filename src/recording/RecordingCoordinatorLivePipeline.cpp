// The live pipeline's hooks in the coordinator: the pointer feeds and the click zoom (through
// LiveCursorTracker), the pointer sampling, and the window pump's end (stopped at once after
// a failure, finished up to the last frame at a stop).

#include "recording/RecordingCoordinator.h"

#include "platform/core/Console.h"
#include "platform/x11/PointerMonitor.h"
#include "recording/LiveCursorTracker.h"
#include "recording/RecordingTimeline.h"
#include "recording/WindowPump.h"

#include <QTimer>

namespace qv {

// Builds a new tracker in place of the previous one. The tracker reaches the coordinator only
// through these hooks, each of which checks the QPointer and answers with nothing, false or empty
// text once the coordinator is gone.
void RecordingCoordinator::startCursorTracking(const LiveCursorTracker::Settings& settings)
{
    QPointer<RecordingCoordinator> self(this);
    LiveCursorTracker::Hooks hooks;
    hooks.captureRect = [self]() -> std::optional<platform::Rect> {
        if (!self || !self->m_screenEngine)
            return std::nullopt;
        return self->m_screenEngine->captureRectInScreenSpace();
    };
    hooks.timestamp = [self]() -> std::optional<double> {
        return self ? self->recordingTimelineSeconds() : std::nullopt;
    };
    hooks.isRecording = [self] {
        return self && self->m_recordingState.kind() == RecordingState::Kind::recording;
    };
    hooks.isPaused = [self] { return self && self->m_live->isPaused; };
    hooks.stateName = [self] {
        return self ? std::string(self->m_recordingState.displayName()) : std::string();
    };
    // Two flags cover the whole gap: the first drops when the restarted stream has been started,
    // the second stands for the wait for its first frame.
    hooks.isRecovering = [self] {
        return self
            && (self->m_live->isStreamRecoveryInProgress
                || self->m_live->awaitingStreamRestartFirstFrame);
    };
    // Runs the work once after the delay and returns a function that cancels it. The timer has no
    // parent, so it must delete itself, either after firing or on cancel.
    hooks.schedule = [](double seconds, std::function<void()> work) -> std::function<void()> {
        auto timer = new QTimer;
        timer->setSingleShot(true);
        QPointer<QTimer> guard(timer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, work = std::move(work)] {
            // deleteLater waits for the event loop, so the timer and this lambda still exist while
            // the work runs.
            timer->deleteLater();
            work();
        });
        // Seconds become whole milliseconds with the rest cut off: 0.35 gives about 350.
        timer->start(static_cast<int>(seconds * 1000));
        return [guard] {
            // The guard is null once the timer is deleted, so a late cancel does nothing.
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        };
    };
    m_cursorTracker = std::make_unique<LiveCursorTracker>(
        std::move(hooks), settings, m_metadataRecorder, m_zoomRenderer);
}

void RecordingCoordinator::handleClick(platform::Point at, ClickType type)
{
    if (m_cursorTracker)
        m_cursorTracker->clicked(at, type);
}

void RecordingCoordinator::handleCursorMove(platform::Point at)
{
    if (m_cursorTracker)
        m_cursorTracker->cursorMoved(at);
}

void RecordingCoordinator::measurePointerFromCapture()
{
    // One origin serves both the overlay and pointerLocation, so clicks, moves and samples are
    // measured alike.
    m_pointerOrigin = m_screenEngine ? m_screenEngine->globalOrigin() : std::nullopt;
    m_cursorOverlayController.setGlobalOrigin(m_pointerOrigin);
    // Without a capture the sampling reads the displays anew: they may have changed since the
    // last recording.
    m_pointerLocator.reset();
}

std::optional<platform::Point> RecordingCoordinator::pointerLocation()
{
    try {
        // The locator is built on first use and takes the origin only then;
        // measurePointerFromCapture drops it so that a new origin takes hold.
        if (!m_pointerLocator) {
            m_pointerLocator = std::make_unique<platform::PointerLocator>();
            if (m_pointerOrigin)
                m_pointerLocator->setOrigin(m_pointerOrigin);
        }
        return m_pointerLocator->location();
    } catch (const std::exception&) {
        return std::nullopt; // no X server: no samples
    }
}

void RecordingCoordinator::recordInitialCursorSample()
{
    if (!m_cursorTracker)
        return;
    if (const auto at = pointerLocation())
        m_cursorTracker->initialSample(*at);
}

void RecordingCoordinator::sampleCursor()
{
    if (!m_cursorTracker)
        return;
    m_cursorTracker->sample([this] { return pointerLocation(); });
}

void RecordingCoordinator::resetSmartClickZoomState()
{
    if (m_cursorTracker)
        m_cursorTracker->reset();
}

void RecordingCoordinator::stopWindowPump()
{
    // The member is emptied first, so a second call finds no pump and returns.
    auto pump = std::exchange(m_windowPump, nullptr);
    if (!pump)
        return;
    pump->stop();
    // The figures are copied out after the stop, because the pump may be gone when this method
    // returns.
    m_lastPumpStats = pump->stats();
    pump->logFrameSkipStats();
}

} // namespace qv

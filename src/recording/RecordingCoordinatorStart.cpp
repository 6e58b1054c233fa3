// The start of a prepared recording, its countdown, and the duration and auto-stop timers.

#include "recording/CursorOverlayWindows.h"
#include "recording/RecordingCoordinator.h"
#include "recording/RecordingTimeline.h"

#include "model/RecordingError.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"
#include "platform/core/HostClock.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/SettingsStore.h"
#include "services/CursorRippleColor.h"
#include "services/SleepPreventer.h"
#include "services/TimerManager.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace qv {

namespace {

// Resumes the awaiting coroutine from the main thread's event loop, after the work already
// queued there.
struct YieldToEventLoop {
    // Reports not ready in every case, so the coroutine suspends even when it is already on the
    // main thread.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        platform::runOnMain([handle] { handle.resume(); });
    }
    void await_resume() const noexcept { }
};

} // namespace

// Asked by startRecording after its waits. The flag tells of a stop under way, the state of one
// that has already left the active states; either is enough to end the start.
bool RecordingCoordinator::startWasInterrupted() const
{
    return m_live->isStoppingRecording || !m_recordingState.isActive();
}

// Takes a ready preparation to a running recording. A wrong state or a missing configuration
// throws before anything is changed, and a failed screen or audio start throws after the cleanup.
// A cancel or a stop during a wait returns without an error, so a normal return does not prove
// that a recording runs; startRecordingAttempt checks the state for that.
QCoro::Task<> RecordingCoordinator::startRecording()
{
    markStartupPhase("startRecording.begin");
    if (m_recordingState.kind() != RecordingState::Kind::ready) {
        cancelStartupTrace("start.invalidState");
        throw RecordingError::invalidConfiguration("Recording not prepared");
    }
    if (!m_configuration) {
        cancelStartupTrace("start.missingConfiguration");
        throw RecordingError::invalidConfiguration("No configuration set");
    }
    // A copy, because cancelPreparation resets the member and may run during any of the waits
    // below.
    const RecordingConfiguration configuration = *m_configuration;
    // cancelPreparation and each new preparation raise this number. The state alone would not do:
    // after a cancel and a fresh preparation it would be ready again, but for another recording.
    const uint64_t generation = m_preparationGeneration;

    if (configuration.countdown > 0) {
        markStartupPhase("countdown.begin");
        co_await performCountdown(configuration.countdown);
        // Cancelled during the countdown: nothing starts.
        if (generation != m_preparationGeneration
            || m_recordingState.kind() != RecordingState::Kind::ready) {
            cancelStartupTrace("start.cancelled");
            co_return;
        }
        markStartupPhase("countdown.end");
    }

    // Taken after the countdown, so its seconds do not count as recorded time. The state and the
    // metadata recorder get this same instant.
    const Date startTime = std::chrono::system_clock::now();
    m_startTime = startTime;
    m_elapsedBeforePause = 0;
    m_timeOffset = 0;
    setRecordingDuration(0);
    setPaused(false);
    // Must be cleared before the first startWasInterrupted below, which would take a flag left set
    // for a stop.
    m_live->isStoppingRecording = false;
    m_live->isStreamRecoveryInProgress = false;
    m_live->awaitingStreamRestartFirstFrame = false;
    // The count belongs to the coordinator and not to the live state, so it is reset here to give
    // each recording its full number of stream restarts.
    m_streamRecoveryAttempts = 0;
    if (m_timeline)
        m_timeline->start();

    installSystemEventObservers();
    hideCursorIfEnabled();
    // Has to come before the yield to the event loop: startWasInterrupted takes a state that is
    // not active for a stop and would end the start.
    setRecordingState(RecordingState::recording(startTime));
    resetSmartClickZoomState();

    if (m_windows.statusBar)
        m_windows.statusBar->showRecordingControls(*this);
    if (m_windows.panel)
        m_windows.panel->show(*this);
    markStartupPhase("recordingPanel.show");
    // Lets the panel draw before the captures start; a stop may come in meanwhile.
    co_await YieldToEventLoop {};
    if (startWasInterrupted())
        co_return;

    platform::consoleLine("🔍 Checking MetadataRecorder...");
    platform::consoleLine(std::string("   metadataRecorder exists: ")
        + platform::boolText(m_metadataRecorder != nullptr));
    if (m_metadataRecorder) {
        markStartupPhase("metadataRecorder.start.begin");
        platform::consoleLine("✅ Starting MetadataRecorder...");
        m_metadataRecorder->startRecording(startTime);
        QPointer<RecordingCoordinator> self(this);
        // Gives the recorder the recording's timeline as its time source, and no time once the
        // coordinator is gone.
        m_metadataRecorder->setTimeProvider([self]() -> std::optional<double> {
            return self ? self->recordingTimelineSeconds() : std::nullopt;
        });
        markStartupPhase("metadataRecorder.start.end");

        const bool clickToZoom
            = configuration.studioConfig && configuration.studioConfig->enableClickToZoom;
        platform::consoleLine("🔍 Checking click-to-zoom configuration...");
        platform::consoleLine(
            std::string("   enableClickToZoom: ") + platform::boolText(clickToZoom));
        const auto smart = platform::SettingsStore::shared().strictBool(
            QStringLiteral("enableSmartAutoClickZoom"));
        // With no stored value, smart click zoom counts as on.
        const bool smartClickZoom = smart.value_or(true);
        // Without a studio configuration the zoom level is 2.0, and the zoom duration and click
        // threshold are 0.5 seconds each.
        const double zoomLevel
            = configuration.studioConfig ? configuration.studioConfig->zoomLevel : 2.0;
        const double zoomDuration
            = configuration.studioConfig ? configuration.studioConfig->zoomDuration : 0.5;
        const double clickThreshold
            = configuration.studioConfig ? configuration.studioConfig->clickThreshold : 0.5;
        platform::consoleLine("✅ Configuring click handler...");
        platform::consoleLine(
            std::string("   Click-to-zoom enabled: ") + platform::boolText(clickToZoom));
        platform::consoleLine(
            std::string("   Smart auto click-zoom enabled: ") + platform::boolText(smartClickZoom));
        if (clickToZoom || smartClickZoom) {
            platform::consoleLine("   Zoom level: " + platform::shortestDecimal(zoomLevel) + "x");
            platform::consoleLine(
                "   Zoom duration: " + platform::shortestDecimal(zoomDuration) + "s");
        }
        platform::consoleLine(
            "   Click threshold: " + platform::shortestDecimal(clickThreshold) + "s");
        // The tracker is made before the click handler is set, as handleClick drops clicks while
        // there is none. It is given the smart zoom switch; clickToZoom only steers log lines in
        // this method.
        startCursorTracking({ smartClickZoom, zoomLevel, zoomDuration });
        m_cursorOverlayController.setClickThreshold(clickThreshold);
        m_cursorOverlayController.setClickHandler([self](platform::Point at, ClickType type) {
            if (self)
                self->handleClick(at, type);
        });
        platform::consoleLine("✅ Click handler configured");
    } else {
        platform::consoleLine("⚠️ MetadataRecorder is nil - cannot start recording metadata");
    }

    // Comes before the monitoring and the first sample, since both need the origin of this
    // recording's capture.
    measurePointerFromCapture();
    {
        QPointer<RecordingCoordinator> self(this);
        m_cursorOverlayController.setCursorMoveHandler([self](platform::Point at) {
            if (self)
                self->handleCursorMove(at);
        });
    }
    platform::consoleLine(
        std::string("✅ Cursor move handler configured for position sampling (recorder exists: ")
        + platform::boolText(m_metadataRecorder != nullptr) + ")");

    configureCursorOverlay(configuration);

    platform::consoleLine("🔧 Creating cursor sampling timer...");
    platform::consoleLine(std::string("   samplingRecorder exists: ")
        + platform::boolText(m_metadataRecorder != nullptr));
    platform::consoleLine(
        std::string("   screenEngineRef exists: ") + platform::boolText(m_screenEngine != nullptr));
    // Records a position at once instead of leaving the start without one until the sampling timer
    // first fires, about 33 ms later.
    recordInitialCursorSample();
    {
        QPointer<RecordingCoordinator> self(this);
        // The tick count lives inside the lambda, hence mutable. It limits the message about a
        // missing coordinator to the first three ticks.
        TimerManager::shared().schedule(
            TimerManager::TimerID::cursorSampling, 1.0 / 30.0, true, [self, ticks = 0]() mutable {
                ++ticks;
                if (self)
                    self->sampleCursor();
                else if (ticks <= 3)
                    platform::consoleLine("⚠️ Cursor timer: self is nil");
            });
    }
    platform::consoleLine("✅ Cursor sampling timer started (30 Hz)");
    if (m_windows.shortcuts)
        m_windows.shortcuts->startMonitoring();

    // The writer sessions are started before the camera and the screen, so their start time does
    // not lie after the first frames.
    startWriterSessions();
    if (m_cameraEngine) {
        markStartupPhase("cameraCapture.start.begin");
        m_cameraEngine->startCapture();
        markStartupPhase("cameraCapture.start.end");
    }

    // Keeps the failure for later: the cleanup has to be awaited, and C++ allows no co_await
    // inside a catch block.
    std::exception_ptr captureFailure;
    if (m_screenEngine) {
        // A local copy holds the engine through the waits, as a stop meanwhile may empty the
        // member.
        auto screen = m_screenEngine;
        platform::consoleLine("🎥 Starting screen capture...");
        markStartupPhase("screenCapture.start.begin");
        try {
            co_await screen->startCapture();
        } catch (...) {
            captureFailure = std::current_exception();
        }
        // The stop may have come before the stream was up, so the stream is stopped again here. An
        // error from that is dropped, because the recording is already over.
        if (!captureFailure && startWasInterrupted()) {
            // Stopped while the stream started: this start adds nothing after the stop.
            try {
                co_await screen->stopCapture();
            } catch (...) {
            }
            co_return;
        }
        if (!captureFailure) {
            markStartupPhase("screenCapture.start.end");
            platform::consoleLine("✅ Screen capture started");
        }
    }
    // Audio starts only once the screen capture, if there is one, has come up. The member is read
    // after that wait, so it is the engine held now.
    if (!captureFailure && m_audioEngine) {
        platform::consoleLine("🎤 Starting audio capture...");
        markStartupPhase("audioCapture.start.begin");
        try {
            m_audioEngine->startCapture();
            markStartupPhase("audioCapture.start.end");
            platform::consoleLine("✅ Audio capture started");
        } catch (...) {
            captureFailure = std::current_exception();
        }
    }
    if (captureFailure) {
        platform::consoleLine(
            "❌ Failed to start capture engines: " + describeException(captureFailure));
        cancelStartupTrace("captureStartFailed");
        // Nothing may keep running, nor stay on disk, while the user is told the start failed.
        m_live->isStoppingRecording = true;
        // Passing false discards the output of the failed start, whereas the stream recovery calls
        // this without an argument to keep what was recorded.
        co_await cleanupAfterError(false);
        setRecordingState(RecordingState::idle());
        // The caller gets this general error whatever the cause; the cause itself goes to the
        // console line above.
        throw RecordingError::captureDeviceUnavailable();
    }

    if (m_audioOnlyRecorder) {
        m_audioOnlyRecorder->startRecording();
        finishStartupTrace("audioOnlyRecordingStarted");
    }
    // Reached only when no capture failed and no stop was noticed, so an abandoned start leaves
    // neither a duration nor an auto-stop timer behind.
    startDurationTimer();
    if (configuration.autoStopMinutes > 0) {
        platform::consoleLine("⏱️ Auto-stop timer configured: "
            + std::to_string(configuration.autoStopMinutes) + " minute(s)");
        startAutoStopTimer(configuration.autoStopMinutes);
    } else {
        platform::consoleLine("⏱️ No auto-stop timer configured (unlimited recording)");
    }
    if (configuration.preventSleep)
        SleepPreventer::shared().preventSleep(kSleepReason);
}

void RecordingCoordinator::startWriterSessions()
{
    if (!m_mediaWriter || !m_screenEngine)
        return; // audio-only: the recorder times its own files
    // Both writers get the same host clock instant, so the screen and camera files share one zero.
    // The phase is marked only when the call returns true.
    if (startWriterSessionsAt(m_mediaWriter, m_cameraEngine, platform::HostClock::now()))
        markStartupPhase("mediaWriterSessionStarted");
}

// Sets the pointer's look and then starts the monitoring. The monitoring starts whatever the
// settings say, because its click and move handlers also feed the cursor tracker.
void RecordingCoordinator::configureCursorOverlay(const RecordingConfiguration& configuration)
{
    const bool clickToZoom
        = configuration.studioConfig && configuration.studioConfig->enableClickToZoom;
    platform::consoleLine("🔍 Checking cursor monitoring needs...");
    platform::consoleLine(
        std::string("   highlightCursor: ") + platform::boolText(configuration.highlightCursor));
    platform::consoleLine(std::string("   enableClickToZoom: ") + platform::boolText(clickToZoom));
    platform::consoleLine("   needsCursorMonitoring: true");
    // Every start sets the pointer's look afresh: a recording after one with the custom cursor
    // on looks as after a fresh launch when it is off now (the system pointer, default ripples).
    auto& settings = platform::SettingsStore::shared();
    // The custom look needs both the recording's highlight switch and the stored setting; a
    // missing setting counts as off.
    if (configuration.highlightCursor
        && settings.strictBool(QStringLiteral("enableCustomCursor")).value_or(false)) {
        const auto style = cursorStyleFromRawValue(
            settings.stringValue(QStringLiteral("cursorStyle"), QStringLiteral("circle"))
                .toStdString());
        // A missing size becomes 0, and the call below turns anything not above 0 into 24: a
        // stored 32 stays 32, a stored -5 gives 24. An unknown style name falls back to the circle
        // in the same call.
        const double size = settings.strictDouble(QStringLiteral("cursorSize")).value_or(0);
        const bool scale
            = settings.strictBool(QStringLiteral("enableCursorScaleAnimation")).value_or(true);
        const bool ripple
            = settings.strictBool(QStringLiteral("enableCursorRippleEffect")).value_or(true);
        const CodableColor rippleColor = CursorRippleColor::stored(settings);
        m_cursorOverlayController.configureCustomCursor(style.value_or(CursorStyle::circle),
            size > 0 ? size : 24.0, true, scale, ripple, rippleColor);
    } else {
        m_cursorOverlayController.configureCustomCursor(
            std::nullopt, 24.0, false, true, true, CursorOverlayWindows::kDefaultRippleColor);
    }
    m_cursorOverlayController.setHighlightEnabled(configuration.highlightCursor);
    platform::consoleLine("✅ Starting cursor overlay monitoring...");
    // Last, so that the handlers set by startRecording and the look chosen above are in place
    // before the first event.
    m_cursorOverlayController.startMonitoring();
}

// Shows the count, lets a one-second timer lower it and waits for the end. With 3 it shows 3 at
// once, then 2, 1 and 0 on the ticks, and finishes after about three seconds. It returns normally
// when cancelled too, so startRecording checks for that itself.
QCoro::Task<> RecordingCoordinator::performCountdown(int seconds)
{
    setCountdownValue(seconds);
    if (m_windows.panel)
        m_windows.panel->updateStartingCountdown(std::max(0, seconds));
    auto countdown = std::make_shared<RecordingCountdown>(seconds);
    // Held in the member so that cancelPreparation can take it and end the wait with the outcome
    // cancelled.
    m_countdown = countdown;
    QPointer<RecordingCoordinator> self(this);
    // The timer holds the countdown weakly: once the coroutine has let go of it, a remaining tick
    // finds nothing to count.
    std::weak_ptr<RecordingCountdown> weak = countdown;
    TimerManager::shared().schedule(
        TimerManager::TimerID::recordingCountdown, 1.0, true, [self, weak] {
            auto counting = weak.lock();
            if (!counting || counting->outcome() != RecordingCountdown::Outcome::running)
                return;
            // Ending the countdown wakes the waiting coroutine, which would otherwise stay
            // suspended with no coordinator left to cancel it.
            if (!self) {
                TimerManager::shared().invalidate(TimerManager::TimerID::recordingCountdown);
                counting->end(RecordingCountdown::Outcome::ownerGone);
                return;
            }
            counting->remaining -= 1;
            self->setCountdownValue(counting->remaining);
            if (self->m_windows.panel)
                self->m_windows.panel->updateStartingCountdown(std::max(0, counting->remaining));
            if (counting->remaining <= 0) {
                // The timer is stopped and the display set to 0 before end wakes the waiter, so
                // the start goes on with no countdown showing.
                TimerManager::shared().invalidate(TimerManager::TimerID::recordingCountdown);
                self->setCountdownValue(0);
                if (self->m_windows.panel)
                    self->m_windows.panel->updateStartingCountdown(0);
                counting->end(RecordingCountdown::Outcome::finished);
            }
        });
    co_await countdown->ended();
    if (countdown->outcome() == RecordingCountdown::Outcome::ownerGone)
        throw RecordingError::streamInterrupted(); // the coordinator is gone: touch nothing of it
    // Clears only its own countdown: after a cancel the member may already hold that of a later
    // start.
    if (m_countdown == countdown)
        m_countdown.reset();
}

// Updates the shown duration ten times a second. pauseRecording invalidates this timer and
// resumeRecording calls this method to schedule it again.
void RecordingCoordinator::startDurationTimer()
{
    QPointer<RecordingCoordinator> self(this);
    TimerManager::shared().schedule(TimerManager::TimerID::recordingDuration, 0.1, true, [self] {
        if (!self)
            return;
        const auto* recording = self->m_recordingState.as<RecordingState::Recording>();
        if (!recording || self->isPaused())
            return;
        const std::chrono::duration<double> since
            = std::chrono::system_clock::now() - recording->startTime;
        // The offset is the sum of all pauses. After a pause of 5 s at 10 s, resumeRecording sets
        // the start time 15 s before the resume; 2 s later 17 s have passed, and 17 - 5 shows 12.
        self->setRecordingDuration(since.count() - self->m_timeOffset);
        if (self->m_windows.statusBar)
            self->m_windows.statusBar->updateDuration(self->formattedDuration());
    });
}

// Schedules one stop after the given minutes. The interval is elapsed time: pauseRecording
// invalidates only the duration timer, so a pause does not put the stop off.
void RecordingCoordinator::startAutoStopTimer(int minutes)
{
    // Widened before the multiplication, so a large number of minutes cannot overflow an int.
    const int64_t wholeSeconds = int64_t { minutes } * 60;
    platform::consoleLine("⏱️ Starting auto-stop timer for " + std::to_string(minutes)
        + " minute(s) (" + platform::shortestDecimal(static_cast<double>(wholeSeconds))
        + " seconds)");
    // The length of a minute comes from m_autoStopMinute, while the seconds logged above always
    // count 60. With a member of one minute, 5 gives 300 seconds.
    const double interval = std::chrono::duration<double>(m_autoStopMinute).count() * minutes;
    QPointer<RecordingCoordinator> self(this);
    TimerManager::shared().schedule(
        TimerManager::TimerID::recordingAutoStop, interval, false, [self] {
            if (!self)
                return;
            platform::consoleLine("⏱️ Auto-stop timer fired! Stopping recording...");
            // The pointer is a parameter and not a capture: parameters are copied into the
            // coroutine's frame, while captures would die with this temporary lambda at the first
            // wait.
            [](QPointer<RecordingCoordinator> coordinator) -> QCoro::Task<> {
                std::exception_ptr failure;
                try {
                    co_await coordinator->stopRecording();
                } catch (...) {
                    failure = std::current_exception();
                }
                // The coordinator may have gone away while the stop was awaited, so the pointer is
                // checked again before the failure is shown on it.
                if (failure && coordinator) {
                    coordinator->setRecordingState(
                        RecordingState::failed(RecordingError::unknown(failure)));
                    coordinator->returnToIdleSoon();
                    coordinator->reportStopFailure(failure);
                }
            }(self);
        });
}

} // namespace qv

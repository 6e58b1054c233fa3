// System events logged while a recording runs, the stream error log, the iOS device
// delegate's callbacks and the studio editor's windows.

#include "recording/RecordingCoordinator.h"

#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "services/ErrorReporter.h"
#include "services/NotificationManager.h"

#include <QPointer>

#include <ctime>

namespace qv {

namespace {

// Gives the current time as UTC text in whole seconds, for the system event lines. The system
// clock's time point goes through time_t, which drops the fraction.
std::string utcNow()
{
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    // gmtime_r fills this local structure, so no static buffer is shared with other threads, as
    // plain gmtime would do.
    std::tm utc {};
    ::gmtime_r(&t, &utc);
    char text[40];
    // The offset is literal text, not a conversion, and is right only because the fields were
    // broken down as UTC. The result is 25 characters plus the terminator, which fits the 40
    // bytes.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

} // namespace

// Ties each listed event to a handler that logs its label. startRecording calls this just before
// the state turns to recording.
void RecordingCoordinator::installSystemEventObservers()
{
    // A call while either list still holds an observer adds nothing, so no event is logged twice.
    // removeSystemEventObservers has to empty both lists before a new set can go in.
    if (!m_systemEventObservers.empty() || !m_screenEventObservers.empty())
        return;
    using platform::ScreenEvent;
    using platform::SystemEvent;
    static const std::pair<SystemEvent, const char*> sessionEvents[] = {
        { SystemEvent::displaysSlept, "screensDidSleep" },
        { SystemEvent::displaysWoke, "screensDidWake" },
        { SystemEvent::sessionResignedActive, "sessionDidResignActive" },
        { SystemEvent::sessionBecameActive, "sessionDidBecomeActive" },
    };
    static const std::pair<ScreenEvent, const char*> screenEvents[] = {
        { ScreenEvent::workspaceChanged, "activeSpaceDidChange" },
        { ScreenEvent::screenParametersChanged, "didChangeScreenParameters" },
    };
    // The observers hold a QPointer, which turns null when the coordinator is destroyed; an event
    // that comes later then does nothing.
    QPointer<RecordingCoordinator> self(this);
    // Builds one handler per label. The label becomes a std::string that the handler owns, so each
    // handler keeps its own text after the loop has moved on.
    auto logs = [self](std::string name) {
        return [self, name = std::move(name)] {
            if (self)
                self->logSystemEvent(name);
        };
    };
    for (const auto& [event, label] : sessionEvents)
        m_systemEventObservers.push_back(platform::SystemEventWatcher::observe(event, logs(label)));
    for (const auto& [event, label] : screenEvents)
        m_screenEventObservers.push_back(platform::ScreenEventWatcher::observe(event, logs(label)));
}

void RecordingCoordinator::removeSystemEventObservers()
{
    // Both lists must end up empty, or the check at the top of installSystemEventObservers would
    // skip the next installation.
    m_systemEventObservers.clear();
    m_screenEventObservers.clear();
}

void RecordingCoordinator::logSystemEvent(const std::string& label)
{
    platform::consoleLine("🛰️ System event: " + label + " at " + utcNow());
}

// Writes the domain, the numeric code and the message on one line, then the user info on a second
// line if there is any.
void RecordingCoordinator::logStreamError(const platform::CaptureStreamError& error)
{
    platform::consoleLine("🛑 Capture stream error: " + error.domain() + " ("
        + std::to_string(static_cast<int>(error.code())) + ") - " + error.what());
    if (error.userInfo().empty())
        return;
    std::string info = "[";
    for (const auto& [key, value] : error.userInfo()) {
        // The text starts as the opening bracket alone, so a size above 1 means a pair is already
        // in. Two pairs come out as ["a": "1", "b": "2"], with no comma before the first.
        if (info.size() > 1)
            info += ", ";
        info += "\"" + key + "\": \"" + value + "\"";
    }
    platform::consoleLine("   userInfo: " + info + "]");
}

// MARK: iOS devices

void RecordingCoordinator::deviceRecordingDidStart()
{
    ErrorReporter::info("iOS device recording started");
}

void RecordingCoordinator::deviceRecordingDidFinish(const std::filesystem::path& fileURL)
{
    // The work is handed to the main thread with its own copy of the path. The coordinator may go
    // away before it runs, hence the check inside.
    QPointer<RecordingCoordinator> self(this);
    platform::runOnMain([self, fileURL] {
        if (!self)
            return;
        // The state and the clock are the coordinator's own recording's while one is under
        // way; the device's recording is told of only when none is.
        const bool ownsState = self->m_recordingState.kind() == RecordingState::Kind::idle;
        // With no recording of the coordinator's own, the device's result passes through the
        // state: completed with the file here, then back to idle through returnToIdleSoon. The
        // clock fields are zeroed so no earlier duration shows beside it.
        if (ownsState) {
            self->setRecordingState(RecordingState::completed(fileURL));
            self->m_startTime.reset();
            self->m_elapsedBeforePause = 0;
            self->m_timeOffset = 0;
            self->setRecordingDuration(0);
            self->setPaused(false);
        }
        // The member is emptied before the cleanup, so anything that looks for the engine
        // meanwhile finds none and a second callback does not clean it up again.
        if (auto engine = std::exchange(self->m_iOSDeviceEngine, nullptr))
            engine->cleanup();
        ErrorReporter::info("iOS device recording completed: " + fileURL.string());
        NotificationManager::shared().sendCompletionNotification(fileURL);
        // Uses the answer taken before the state was changed; asking again here would find
        // completed instead of idle.
        if (ownsState)
            self->returnToIdleSoon();
    });
}

void RecordingCoordinator::deviceRecordingDidFail(const std::exception& error)
{
    // The error is copied: the caller's object does not outlive this call.
    const auto* recordingError = dynamic_cast<const RecordingError*>(&error);
    // An error of another type is published in the state as captureDeviceUnavailable, while its
    // own text lives on in the description for the log and the alert.
    const RecordingError published
        = recordingError ? *recordingError : RecordingError::captureDeviceUnavailable();
    const std::string description = error.what();
    QPointer<RecordingCoordinator> self(this);
    platform::runOnMain(
        [self, published, description, isRecordingError = recordingError != nullptr] {
            if (!self)
                return;
            ErrorReporter::report(description, "iOS device recording failed");
            // As on success, a recording of the coordinator's own keeps its state; the engine
            // cleanup and the alert happen either way.
            const bool ownsState = self->m_recordingState.kind() == RecordingState::Kind::idle;
            if (ownsState)
                self->setRecordingState(RecordingState::failed(published));
            if (auto engine = std::exchange(self->m_iOSDeviceEngine, nullptr))
                engine->cleanup();
            // The alert shows the error as received.
            if (isRecordingError)
                ErrorReporter::reportAndAlert(
                    published, "iOS device recording failed", "Recording Failed");
            else
                ErrorReporter::reportAndAlert(std::runtime_error(description),
                    "iOS device recording failed", "Recording Failed");
            // The state is looked at again after the alert: if it has moved on from failed
            // meanwhile, setting idle would overwrite the newer state.
            if (ownsState && self->m_recordingState.kind() == RecordingState::Kind::failed)
                self->setRecordingState(RecordingState::idle());
        });
}

// MARK: studio editor

void RecordingCoordinator::openStudioEditor(const std::filesystem::path& packageURL)
{
    if (!m_windows.studioEditor)
        return; // no window layer: no editor can open
    QPointer<RecordingCoordinator> self(this);
    // The close callback holds only a QPointer, so a window that outlives the coordinator can
    // still close without reaching it.
    auto window = m_windows.studioEditor->open(packageURL,
        "Studio Editor - " + packageURL.filename().string(),
        [self](StudioEditorWindows::Window* closing) {
            if (self)
                self->studioEditorWindowWillClose(closing);
        });
    if (!window)
        return;
    // The list holds the window from here until studioEditorWindowWillClose takes it out.
    m_studioEditorWindows.push_back(std::move(window));
    platform::consoleLine("🎬 Opened Studio Editor for: " + packageURL.filename().string());
}

void RecordingCoordinator::studioEditorWindowWillClose(StudioEditorWindows::Window* window)
{
    if (!window)
        return;
    // Matches by address, so several windows on one package stay distinct and an unknown window
    // removes nothing. The entry may have been the window's last owner, so the pointer is not used
    // after this.
    std::erase_if(
        m_studioEditorWindows, [window](const auto& held) { return held.get() == window; });
}

} // namespace qv

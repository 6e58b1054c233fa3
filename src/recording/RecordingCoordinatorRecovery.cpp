// A screen stream that stopped with an error during a recording is restarted: audio, the
// camera layer and the window pump hold while it is down, up to three restarts are tried with
// growing waits, and the first frame of the new stream closes the gap in the timelines. When
// every restart fails the recording ends as a failure that keeps what was recorded.

#include "recording/RecordingCoordinator.h"

#include "platform/core/Console.h"
#include "platform/core/Formatting.h"
#include "recording/RecordingTimeline.h"
#include "recording/WindowPump.h"
#include "services/ErrorReporter.h"

#include <QCoro/QCoroTimer>

namespace qv {

void RecordingCoordinator::reportStreamError(const platform::CaptureStreamError& error)
{
    ErrorReporter::report(error, "Screen capture stream interrupted");
    handleStreamInterruption(error);
}

QCoro::Task<> RecordingCoordinator::handleStreamInterruption(platform::CaptureStreamError error)
{
    if (m_live->isStoppingRecording || !m_recordingState.isActive()
        || m_live->isStreamRecoveryInProgress)
        co_return;
    logStreamError(error);
    // All set before the first wait, so an error meanwhile finds the recovery running.
    auto live = m_live;
    live->isStreamRecoveryInProgress = true;
    live->awaitingStreamRestartFirstFrame = true;
    if (m_timeline)
        m_timeline->beginInterruption();
    if (m_cameraEngine)
        m_cameraEngine->setHeldForStreamRestart(true);
    if (m_windowPump)
        m_windowPump->setRecovering(true);

    std::weak_ptr<bool> alive = m_alive;
    while (m_streamRecoveryAttempts < maxStreamRecoveryAttempts) {
        const int attempt = ++m_streamRecoveryAttempts;
        const auto wait = std::chrono::milliseconds(500) * attempt;
        platform::consoleLine("♻️ Attempting stream recovery (" + std::to_string(attempt) + "/"
            + std::to_string(maxStreamRecoveryAttempts) + ") after "
            + platform::shortestDecimal(attempt * 0.5) + "s");
        co_await QCoro::sleepFor(wait);
        // Stopped meanwhile (or a new recording took over): nothing is restarted.
        if (alive.expired() || live != m_live || live->isStoppingRecording)
            co_return;
        if (auto screen = m_screenEngine) {
            try {
                co_await screen->stopCapture();
            } catch (...) {
                // The restart is tried anyway.
            }
            std::string failure;
            try {
                co_await screen->startCapture();
            } catch (const std::exception& startError) {
                failure = startError.what();
                if (failure.empty())
                    failure = "unknown error";
            }
            if (alive.expired() || live != m_live)
                co_return;
            if (!failure.empty()) {
                platform::consoleLine(
                    "❌ Stream recovery attempt " + std::to_string(attempt) + " failed: " + failure);
                continue;
            }
        }
        live->isStreamRecoveryInProgress = false;
        m_streamRecoveryAttempts = 0;
        platform::consoleLine(
            "✅ Stream recovery started (attempt " + std::to_string(attempt) + ")");
        co_return;
    }

    // Given up: the recording ends as a failure, keeping what it recorded.
    live->isStreamRecoveryInProgress = false;
    live->isStoppingRecording = true;
    setRecordingState(RecordingState::failed(RecordingError::streamInterrupted()));
    co_await cleanupAfterError();
    if (alive.expired())
        co_return;
    ErrorReporter::showAlert("Recording Interrupted",
        "The screen capture was interrupted unexpectedly and could not be restarted.",
        AlertStyle::warning);
    tellWhereTheRecordingWasKept();
    setRecordingState(RecordingState::idle());
}

std::optional<std::string> RecordingCoordinator::takeKeptRecordingNote()
{
    const auto kept = std::exchange(m_keptRecordingURL, std::nullopt);
    if (!kept)
        return std::nullopt;
    return "What was recorded before the failure was saved to " + kept->string() + ".";
}

void RecordingCoordinator::tellWhereTheRecordingWasKept()
{
    if (const auto note = takeKeptRecordingNote())
        ErrorReporter::showAlert("Recording Saved", *note, AlertStyle::informational);
    tellOfTheCamera();
}

} // namespace qv

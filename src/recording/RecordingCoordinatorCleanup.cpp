// Teardown after a failure, and the end of a failed recording: failed, torn down, told, idle.
// What was recorded is kept: a movie or package that holds frames is finished where it can be
// and left on disk otherwise; only output without a single frame is removed.

#include "recording/RecordingCoordinator.h"
#include "recording/RecordingTimeline.h"

#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "services/ErrorReporter.h"
#include "services/SleepPreventer.h"

namespace qv {

namespace {

bool holdsFrames(const std::shared_ptr<MediaWriter>& writer)
{
    return writer && (writer->sessionStartTimeValue() || writer->lastPresentationTime());
}

} // namespace

QCoro::Task<> RecordingCoordinator::cleanupAfterError()
{
    invalidateRecordingTimers();
    removeSystemEventObservers();
    m_live->isStreamRecoveryInProgress = false;
    m_live->awaitingStreamRestartFirstFrame = false;
    if (m_timeline)
        m_timeline->stop();
    m_streamRecoveryAttempts = 0;
    stopWindowPump();
    if (m_windows.statusBar)
        m_windows.statusBar->hideRecordingControls();
    if (m_windows.panel)
        m_windows.panel->hide();
    stopCursorOverlay();
    showCursor();
    co_await stopEngines();
    co_await keepOrCancelOutput();
    m_metadataRecorder.reset();
    resetSmartClickZoomState();
    if (m_configuration && m_configuration->preventSleep)
        SleepPreventer::shared().allowSleep();
    m_startTime.reset();
    m_elapsedBeforePause = 0;
    m_timeOffset = 0;
    setRecordingDuration(0);
    setPaused(false);
    m_configuration.reset();
}

QCoro::Task<> RecordingCoordinator::keepOrCancelOutput()
{
    m_keptRecordingURL.reset();
    const double duration = m_recordingDuration;
    if (auto layers = m_layerRecordingManager) {
        if (!holdsFrames(layers->getScreenWriter())) {
            layers->cancel(); // nothing recorded: the package folder goes
            m_layerRecordingManager.reset();
            co_return;
        }
        if (layers->getScreenWriter()->isWriting() && m_screenEngine
            && m_screenEngine->configuration()) {
            try {
                const auto package
                    = co_await layers->finalizeLayers(packageConfiguration(duration));
                platform::consoleLine(
                    "📦 Layer recording package saved to: " + package.packageURL.string());
            } catch (const std::exception& error) {
                platform::consoleLine(
                    std::string("❌ Failed to finalize layer recording: ") + error.what());
            }
        }
        if (layers->recordingPackage())
            m_keptRecordingURL = layers->recordingPackage()->packageURL;
        if (m_metadataRecorder && layers->recordingPackage())
            saveMetadata(layers->recordingPackage()->packageURL, duration);
        m_layerRecordingManager.reset();
        co_return;
    }
    auto writer = m_mediaWriter;
    if (!writer)
        co_return;
    if (!holdsFrames(writer)) {
        writer->cancel(); // nothing recorded: its file goes
        co_return;
    }
    std::optional<std::filesystem::path> movie = writer->outputURL();
    if (writer->isWriting()) {
        try {
            movie = co_await writer->finishWriting();
        } catch (const std::exception& error) {
            // What reached the disk stays: the fragmented movie plays up to its last fragment.
            platform::consoleLine(
                std::string("⚠️ Kept the recording as written: ") + error.what());
        }
    }
    m_keptRecordingURL = movie;
    if (movie && m_metadataRecorder)
        saveMetadata(*movie, duration);
}

QCoro::Task<> RecordingCoordinator::failRecording(
    RecordingError error, std::string context, std::string title)
{
    setRecordingState(RecordingState::failed(error));
    co_await cleanupAfterError();
    ErrorReporter::reportAndAlert(error, context, title);
    tellWhereTheRecordingWasKept();
    setRecordingState(RecordingState::idle());
}

void RecordingCoordinator::handleMediaWriterFailure(RecordingError error)
{
    // A stop under way finds the failure itself when it finishes the writer.
    if (!m_recordingState.isActive())
        return;
    failRecording(std::move(error), "Asset writer failed", "Recording Failed");
}

void RecordingCoordinator::reportWriterFailureIfNeeded(
    const std::shared_ptr<LiveRecordingState>& live, const std::shared_ptr<MediaWriter>& writer,
    QPointer<RecordingCoordinator> coordinator)
{
    if (live->didHandleWriterFailure || !writer || !writer->hasFailed())
        return;
    if (live->didHandleWriterFailure.exchange(true))
        return; // another capture thread claimed it first
    live->isStoppingRecording = true;
    const auto lastError = writer->lastError();
    auto error = lastError
        ? RecordingError::fileWriteError(std::make_exception_ptr(*lastError))
        : RecordingError::fileWriteError(std::string_view("Asset writer failed"));
    platform::runOnMain([coordinator, error] {
        if (coordinator)
            coordinator->handleMediaWriterFailure(error);
    });
}

} // namespace qv

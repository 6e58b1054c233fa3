// Teardown after a failure, and the end of a failed recording: failed, torn down, told, idle.
// What was recorded is kept: a movie or package that holds pictures or sound is finished where
// it can be and left on disk otherwise; output that holds nothing, and the output of a start
// that failed, is removed.

#include "recording/RecordingCoordinator.h"
#include "recording/RecordingTimeline.h"

#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "platform/core/ProcessMemory.h"
#include "services/ErrorReporter.h"
#include "services/SleepPreventer.h"

namespace qv {

namespace {

bool holdsMedia(const std::shared_ptr<MediaWriter>& writer)
{
    return writer && writer->hasRecordedMedia();
}

} // namespace

bool RecordingCoordinator::holdsRecording() const
{
    if (m_audioOnlyRecorder)
        return true;
    if (m_layerRecordingManager)
        return holdsMedia(m_layerRecordingManager->getScreenWriter())
            || holdsMedia(m_layerRecordingManager->getCameraWriter());
    return holdsMedia(m_mediaWriter);
}

void RecordingCoordinator::discardOutput()
{
    if (m_audioOnlyRecorder)
        m_audioOnlyRecorder->cancel();
    if (auto layers = std::exchange(m_layerRecordingManager, nullptr))
        layers->cancel(); // both writers and the package folder
    else if (m_mediaWriter)
        m_mediaWriter->cancel(); // removes the movie it created
    if (m_cameraEngine)
        m_cameraEngine->clearSeparateWriter();
}

QCoro::Task<> RecordingCoordinator::cleanupAfterError(bool keepRecording)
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
    co_await keepOrCancelOutput(keepRecording);
    m_metadataRecorder.reset();
    resetSmartClickZoomState();
    if (m_configuration && m_configuration->preventSleep)
        SleepPreventer::shared().allowSleep();
    resetRecordingTimes();
}

QCoro::Task<> RecordingCoordinator::keepOrCancelOutput(bool keepRecording)
{
    m_keptRecordingURL.reset();
    m_cameraNotice.reset();
    if (!keepRecording || !holdsRecording()) {
        discardOutput(); // nothing recorded, or a start that failed: nothing stays
        co_return;
    }
    const double duration = m_recordingDuration;
    if (auto layers = m_layerRecordingManager) {
        const auto cameraWriter = layers->getCameraWriter();
        if (layers->getScreenWriter() && layers->getScreenWriter()->isWriting() && m_screenEngine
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
        if (layers->recordingPackage()
            && std::filesystem::exists(layers->recordingPackage()->packageURL))
            m_keptRecordingURL = layers->recordingPackage()->packageURL;
        if (m_metadataRecorder && layers->recordingPackage())
            saveMetadata(layers->recordingPackage()->packageURL, duration);
        if (m_keptRecordingURL)
            noteCameraOutcome(cameraWriter);
        m_layerRecordingManager.reset();
        co_return;
    }
    auto writer = m_mediaWriter;
    if (!writer)
        co_return;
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
    if (movie && std::filesystem::exists(*movie))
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

void RecordingCoordinator::dropCaptureHandlers()
{
    if (m_screenEngine) {
        m_screenEngine->setFrameHandler(nullptr);
        m_screenEngine->setAudioHandler(nullptr);
        m_screenEngine->setErrorHandler(nullptr);
    }
    if (m_audioEngine) {
        m_audioEngine->setMicrophoneAudioHandler(nullptr);
        m_audioEngine->setSystemAudioHandler(nullptr);
    }
}

void RecordingCoordinator::releaseRecordingMemory()
{
    // The engines stay for their counts; their handlers held the recording's window pump, and
    // through it the click zoom's renderer.
    dropCaptureHandlers();
    m_cursorTracker.reset();
    m_zoomRenderer.reset();
    // The allocator keeps what the recording's threads freed resident for later allocations
    // (ProcessMemory): without this the idle app held one to two hundred MB more after each
    // display recording at 1080p.
    platform::ProcessMemory::releaseFreedMemoryInBackground();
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

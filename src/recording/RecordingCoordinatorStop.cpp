// The stop: take-down, finishing exactly one output, the metadata file, and the hand-off of
// the result to the desktop or the trimmer.

#include "platform/core/OffMainJob.h"
#include "recording/RecordingCoordinator.h"
#include "recording/RecordingTimeline.h"
#include "recording/WindowPump.h"

#include "model/RecordingError.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"
#include "platform/core/HostClock.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/DesktopLauncher.h"
#include "platform/desktop/SettingsStore.h"
#include "services/ErrorReporter.h"
#include "services/FileReveal.h"
#include "services/SleepPreventer.h"
#include "services/TimerManager.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <system_error>
#include <utility>

namespace qv {

namespace {

constexpr std::string_view kNothingCaptured
    = "Nothing was captured: no picture and no sound. No file was kept.";

RecordingError asRecordingError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RecordingError& recordingError) {
        return recordingError;
    } catch (...) {
        return RecordingError::unknown(error);
    }
}

} // namespace

void RecordingCoordinator::invalidateRecordingTimers()
{
    auto& timers = TimerManager::shared();
    timers.invalidate(TimerManager::TimerID::recordingDuration);
    timers.invalidate(TimerManager::TimerID::recordingAutoStop);
    timers.invalidate(TimerManager::TimerID::cursorSampling);
    timers.invalidate(TimerManager::TimerID::recordingCountdown);
}

void RecordingCoordinator::stopCursorOverlay()
{
    m_cursorOverlayController.stopMonitoring();
    m_cursorOverlayController.setHighlightEnabled(false);
    m_cursorOverlayController.setMagnifierEnabled(false);
}

QCoro::Task<> RecordingCoordinator::stopEngines()
{
    if (auto screen = m_screenEngine) {
        try {
            co_await screen->stopCapture();
        } catch (...) {
            // A stream that fails to stop must not keep the output from being finished.
        }
    }
    // The picture has ended with the last frame taken: the pump writes up to it, and the
    // microphone hands over what it captured until then (system audio did so in the screen's
    // stop), since the sound server holds a fragment and its latency back.
    if (auto pump = std::exchange(m_windowPump, nullptr)) {
        // Off the main thread: under load the last pictures wait for room at the encoder.
        auto job = platform::OffMainJob<bool>::start([pump] {
            pump->finish();
            return true;
        });
        co_await job->finished();
        m_lastPumpStats = pump->stats();
        pump->logFrameSkipStats();
    }
    if (auto audio = m_audioEngine) {
        const int64_t pictureEnd = m_live->pictureEndNs;
        if (pictureEnd > 0 && audio->isCapturingMicrophone()) {
            auto job = platform::OffMainJob<bool>::start([audio, pictureEnd] {
                return audio->finishMicrophoneAt(platform::HostClock::fromNanoseconds(pictureEnd));
            });
            co_await job->finished();
        }
        audio->stopCapture();
    }
    if (m_cameraEngine)
        m_cameraEngine->stopCapture();
}

QCoro::Task<> RecordingCoordinator::stopRecording()
{
    if (!m_recordingState.canStop())
        throw RecordingError::invalidConfiguration("Cannot stop recording in current state");
    resetSmartClickZoomState();
    // Stopped before its first picture, the recording keeps its sound up to the stop.
    int64_t noPicture = 0;
    m_live->pictureEndNs.compare_exchange_strong(noPicture, platform::HostClock::nowNanoseconds());
    m_live->isStoppingRecording = true;
    removeSystemEventObservers();
    setRecordingState(RecordingState::finalizing());
    invalidateRecordingTimers();
    // The pump writes nothing past the last frame captured; it finishes once the capture has.
    if (m_windowPump)
        m_windowPump->closeAtNewestFrame();
    if (m_timeline)
        m_timeline->stop();
    stopCursorOverlay();
    showCursor();
    co_await stopEngines();

    if (!holdsRecording()) {
        // No picture and no sound came (a window minimized all along, no audio): there is no
        // movie to finish, and the caller tells the user why rather than reporting success.
        discardOutput();
        m_metadataRecorder.reset();
        releaseRecordingControls();
        resetRecordingTimes();
        const auto nothing = RecordingError::fileWriteError(kNothingCaptured);
        setRecordingState(RecordingState::failed(nothing));
        returnToIdleSoon();
        throw nothing;
    }

    const double duration = m_recordingDuration;
    const auto cameraWriter
        = m_layerRecordingManager ? m_layerRecordingManager->getCameraWriter() : nullptr;
    std::filesystem::path recordingURL;
    std::exception_ptr failure;
    try {
        recordingURL = co_await finishOutput(duration);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Torn down like any failed recording, keeping what was recorded, and idle again; the
        // caller tells the user.
        co_await cleanupAfterError();
        setRecordingState(RecordingState::failed(asRecordingError(failure)));
        returnToIdleSoon();
        std::rethrow_exception(failure);
    }

    if (m_metadataRecorder)
        saveMetadata(recordingURL, duration);
    releaseRecordingControls();
    setRecordingState(RecordingState::completed(recordingURL));
    // Told before anything opens on the recording, while the end is still under way.
    noteCameraOutcome(cameraWriter);
    tellOfTheCamera();
    // The trimmer opens the screen movie of a package; taken now, as the package is let go of
    // at the next preparation.
    std::filesystem::path trimmerMovie = recordingURL;
    if (m_layerRecordingManager && m_layerRecordingManager->recordingPackage())
        trimmerMovie = m_layerRecordingManager->recordingPackage()->screenVideoURL;

    const bool hasStudioFeatures = m_layerRecordingManager || m_metadataRecorder;
    platform::consoleLine(std::string("🎬 Studio features check: hasStudioFeatures=")
        + platform::boolText(hasStudioFeatures)
        + ", layerManager=" + platform::boolText(m_layerRecordingManager != nullptr)
        + ", metadata=" + platform::boolText(m_metadataRecorder != nullptr));
    const bool wasAudioOnly = m_configuration && m_configuration->mode.isAudioOnly();
    const bool trimAfterRecord = platform::SettingsStore::shared()
                                     .strictBool(QStringLiteral("trimAfterRecord"))
                                     .value_or(false);
    const bool shouldOpenTrimmer = trimAfterRecord && !wasAudioOnly;
    platform::consoleLine(std::string("🔍 Trimmer settings: trimAfterRecord=")
        + platform::boolText(trimAfterRecord) + ", wasAudioOnly=" + platform::boolText(wasAudioOnly)
        + ", shouldOpenTrimmer=" + platform::boolText(shouldOpenTrimmer));

    resetRecordingTimes();
    returnToIdleSoon();
    QPointer<RecordingCoordinator> self(this);
    platform::runOnMain(
        [self, recordingURL, trimmerMovie, hasStudioFeatures, shouldOpenTrimmer, wasAudioOnly] {
            if (self)
                self->handOff(
                    recordingURL, trimmerMovie, hasStudioFeatures, shouldOpenTrimmer, wasAudioOnly);
        });
}

QCoro::Task<bool> RecordingCoordinator::stopRecordingReportingFailure()
{
    // This recording is being stopped, or has been (the second click of a double-click on
    // Stop, handled once the first stop had finished): the first stop tells how it ended.
    const bool stoppedAlready = !canStop() && isStoppingRecording();
    std::exception_ptr failure;
    try {
        co_await stopRecording();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed stop ends failed: still finalizing, this one was refused beside a stop that
    // tells its own outcome.
    if (stoppedAlready || m_recordingState.kind() == RecordingState::Kind::finalizing)
        platform::consoleLine("❌ Error stopping recording: " + describeException(failure));
    else
        reportStopFailure(failure);
    co_return false;
}

void RecordingCoordinator::reportStopFailure(std::exception_ptr error)
{
    const std::string description = describeException(error);
    platform::consoleLine("❌ Error stopping recording: " + description);
    std::string message = description;
    if (const auto note = takeKeptRecordingNote())
        message += "\n\n" + *note;
    // The desktop's default style (warning): what was recorded is kept where it says.
    ErrorReporter::showAlert("Error Stopping Recording", message, AlertStyle::warning);
    tellOfTheCamera();
}

void RecordingCoordinator::noteCameraOutcome(const std::shared_ptr<MediaWriter>& cameraWriter)
{
    m_cameraNotice.reset();
    if (!cameraWriter)
        return;
    const auto package
        = m_layerRecordingManager ? m_layerRecordingManager->recordingPackage() : std::nullopt;
    std::error_code ignored;
    std::optional<double> cameraSeconds;
    if (package && package->cameraVideoURL
        && std::filesystem::exists(*package->cameraVideoURL, ignored)) {
        const auto end = cameraWriter->lastPresentationTime();
        const auto start = cameraWriter->sessionStartTimeValue();
        cameraSeconds = end && start ? (*end - *start).seconds() : 0.0;
    }
    auto failure = m_cameraEngine ? m_cameraEngine->cameraFileFailure() : std::nullopt;
    if (const auto writerError = cameraWriter->lastError(); !failure && writerError)
        failure = std::string("The camera video could not be written: ") + writerError->what();
    m_cameraNotice = CameraRecordingNotice::of(failure, cameraSeconds);
    if (m_cameraNotice)
        platform::consoleLine("⚠️ " + m_cameraNotice->title + ": "
            + m_cameraNotice->message.substr(0, m_cameraNotice->message.find('\n')));
}

void RecordingCoordinator::tellOfTheCamera()
{
    if (const auto notice = std::exchange(m_cameraNotice, std::nullopt))
        ErrorReporter::showAlert(notice->title, notice->message, AlertStyle::warning);
}

void RecordingCoordinator::releaseRecordingControls()
{
    if (m_configuration && m_configuration->preventSleep)
        SleepPreventer::shared().allowSleep();
    if (m_windows.statusBar)
        m_windows.statusBar->hideRecordingControls();
    if (m_windows.panel)
        m_windows.panel->hide();
}

void RecordingCoordinator::resetRecordingTimes()
{
    m_startTime.reset();
    m_elapsedBeforePause = 0;
    m_timeOffset = 0;
    setRecordingDuration(0);
    setPaused(false);
    m_configuration.reset();
}

PackageConfiguration RecordingCoordinator::packageConfiguration(double duration) const
{
    PackageConfiguration package;
    // What the movie holds, not what was asked for: a recording falls back to an opaque movie
    // where no alpha codec can be written.
    const auto writer = m_mediaWriter ? m_mediaWriter->configuration() : std::nullopt;
    package.hasAlphaChannel = writer && writer->videoSettings
        && writer->videoSettings->hasAlphaChannel && writer->videoSettings->alphaCodec;
    package.hasSeparateLayers = true;
    if (const auto rect = m_screenEngine->captureRectInScreenSpace())
        package.contentOrigin = rect->origin();
    const auto stream = m_screenEngine->configuration();
    package.resolution
        = { static_cast<double>(stream->width), static_cast<double>(stream->height) };
    package.frameRate = m_configuration ? m_configuration->frameRate : 30;
    package.duration = duration;
    return package;
}

QCoro::Task<std::filesystem::path> RecordingCoordinator::finishOutput(double duration)
{
    if (auto recorder = m_audioOnlyRecorder) {
        auto outcome = std::make_shared<
            std::pair<std::mutex, std::optional<AudioOnlyRecorder::FinishResult>>>();
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> finished = promise->future();
        recorder->finishRecording([outcome, promise](AudioOnlyRecorder::FinishResult result) {
            {
                std::lock_guard lock(outcome->first);
                outcome->second = std::move(result);
            }
            promise->finish();
        });
        co_await finished;
        std::lock_guard lock(outcome->first);
        if (const auto* error = std::get_if<RecordingError>(&*outcome->second))
            throw *error;
        co_return std::get<std::filesystem::path>(*outcome->second);
    }

    if (auto layers = m_layerRecordingManager) {
        std::exception_ptr failure;
        try {
            if (!m_screenEngine || !m_screenEngine->configuration())
                throw RecordingError::invalidConfiguration("Screen capture not configured");
            const auto package = co_await layers->finalizeLayers(packageConfiguration(duration));
            platform::consoleLine(
                "📦 Layer recording package saved to: " + package.packageURL.string());
            co_return package.packageURL;
        } catch (...) {
            failure = std::current_exception();
        }
        platform::consoleLine(
            "❌ Failed to finalize layer recording: " + describeException(failure));
        // The screen movie alone, when the package failed before it was finished.
        if (auto writer = m_mediaWriter; writer && writer->isWriting()) {
            const auto url = co_await writer->finishWriting();
            platform::consoleLine("⚠️ Saved screen video only due to layer recording error");
            co_return url;
        }
        throw RecordingError::fileWriteError(failure);
    }

    if (auto writer = m_mediaWriter) {
        std::exception_ptr failure;
        try {
            co_return co_await writer->finishWriting();
        } catch (...) {
            failure = std::current_exception();
        }
        throw RecordingError::fileWriteError(failure);
    }
    co_return generateOutputURL();
}

std::filesystem::path RecordingCoordinator::metadataURL(
    const std::filesystem::path& recordingURL) const
{
    if (m_layerRecordingManager && m_layerRecordingManager->recordingPackage())
        return m_layerRecordingManager->recordingPackage()->metadataURL;
    // Beside the movie, under the name the trimmer looks for.
    return recordingURL.parent_path() / (recordingURL.stem().string() + ".metadata.json");
}

void RecordingCoordinator::saveMetadata(const std::filesystem::path& recordingURL, double duration)
{
    const auto current = m_metadataRecorder->getCurrentMetadata();
    platform::consoleLine("📊 Metadata before stop:");
    platform::consoleLine("   Cursor positions: " + std::to_string(current.cursorPositions.size()));
    platform::consoleLine("   Cursor clicks: " + std::to_string(current.cursorClicks.size()));
    platform::consoleLine("   Zoom events: " + std::to_string(current.zoomEvents.size()));
    m_metadataRecorder->stopRecording(duration);
    try {
        m_metadataRecorder->saveMetadata(metadataURL(recordingURL));
        platform::consoleLine("✅ Metadata saved successfully");
    } catch (const std::exception& error) {
        platform::consoleLine(std::string("⚠️ Failed to save metadata: ") + error.what());
    }
}

std::filesystem::path RecordingCoordinator::generateOutputURL() const
{
    if (m_configuration)
        return RecordingPreparation::generateOutputURL(*m_configuration);
    return std::filesystem::temp_directory_path() / "recording.mp4";
}

void RecordingCoordinator::returnToIdleSoon()
{
    QTimer::singleShot(100, this, [this] {
        const auto kind = m_recordingState.kind();
        // Only the end of this recording is left behind; a newer state stays.
        if (kind == RecordingState::Kind::completed || kind == RecordingState::Kind::failed)
            setRecordingState(RecordingState::idle());
    });
}

void RecordingCoordinator::handOff(const std::filesystem::path& recordingURL,
    const std::filesystem::path& trimmerMovie, bool hasStudioFeatures, bool shouldOpenTrimmer,
    bool wasAudioOnly)
{
    platform::consoleLine("✅ Recording saved to: " + recordingURL.string());
    platform::consoleLine(std::string("🎬 Opening UI: hasStudioFeatures=")
        + platform::boolText(hasStudioFeatures)
        + ", shouldOpenTrimmer=" + platform::boolText(shouldOpenTrimmer));
    if (wasAudioOnly) {
        platform::consoleLine("▶️ Opening in default app (audio-only)");
        platform::DesktopLauncher::openWithDefaultApplication(recordingURL);
        FileReveal::reveal(recordingURL);
        return;
    }
    if (!shouldOpenTrimmer)
        return;
    platform::consoleLine("✂️ Opening video trimmer for: " + trimmerMovie.filename().string());
    if (m_windows.trimmer)
        m_windows.trimmer->openTrimmer(trimmerMovie);
}

} // namespace qv

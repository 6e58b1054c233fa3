#pragma once
// The one controller of recordings. It holds the state of the process's one recording and
// moves it: prepares the engines and writers of a request (checks, the shareable-content
// cache, the engine preparation off the main thread), starts after an optional countdown,
// pauses and resumes, stops and finishes the output with its metadata file, cancels a
// preparation, tears down after a failure and returns to idle, and hands the result to the
// desktop or the trimmer. It prewarms the shareable content and the camera while the user
// chooses, times each start attempt, logs system events while recording and can hide the
// pointer. The windows observe its four published properties and call its operations; what it
// asks of the windows goes through RecordingWindows.
//
// Thread: main. Every public operation, signal and timer block runs on the main thread; the
// asynchronous operations are coroutines that resume there. The engine preparation runs on a
// worker and hands its result back. The capture handlers it installs run on the capture
// threads and share only LiveRecordingState, the writer and the camera engine with it; what
// they report reaches the main thread posted. Destroy the coordinator only while none of its
// coroutines is suspended (the application keeps it for its whole run).

#include "capture/iOSDeviceCaptureEngine.h"
#include "capture/iOSDeviceRecordingDelegate.h"
#include "metadata/MetadataRecorder.h"
#include "model/CursorOverlaySettings.h"
#include "model/RecordingConfiguration.h"
#include "model/RecordingError.h"
#include "model/RecordingMode.h"
#include "model/RecordingState.h"
#include "platform/core/ShareableContent.h"
#include "platform/desktop/SystemEventWatcher.h"
#include "platform/x11/CaptureStreamError.h"
#include "platform/x11/CursorHiding.h"
#include "platform/x11/ScreenEventWatcher.h"
#include "recording/CameraRecordingNotice.h"
#include "recording/CursorOverlayController.h"
#include "recording/LiveCursorTracker.h"
#include "recording/LiveRecordingState.h"
#include "recording/RecordingCountdown.h"
#include "recording/RecordingPreparation.h"
#include "recording/RecordingStartupProfiler.h"
#include "recording/RecordingWindows.h"
#include "recording/WindowPump.h"
#include "recording/ZoomRenderer.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform {
class PointerLocator;
}

namespace qv {

class RecordingTimeline;

class RecordingCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::RecordingState recordingState READ recordingState NOTIFY recordingStateChanged)
    Q_PROPERTY(double recordingDuration READ recordingDuration NOTIFY recordingDurationChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(int countdownValue READ countdownValue NOTIFY countdownValueChanged)
public:
    using Date = RecordingState::Date;
    // Loads what can be captured; the X server's content unless a test hands in another.
    using ContentLoader = std::function<platform::ShareableContentSnapshot()>;

    static constexpr int maxStreamRecoveryAttempts = 3;
    static constexpr double shareableContentCacheTTL = 300; // seconds
    static constexpr const char* kSleepReason = "Screen recording in progress";

    explicit RecordingCoordinator(RecordingWindows windows = {}, QObject* parent = nullptr);
    ~RecordingCoordinator() override;
    RecordingCoordinator(const RecordingCoordinator&) = delete;
    RecordingCoordinator& operator=(const RecordingCoordinator&) = delete;

    // MARK: published state
    const RecordingState& recordingState() const { return m_recordingState; }
    double recordingDuration() const { return m_recordingDuration; }
    bool isPaused() const { return m_live->isPaused; }
    int countdownValue() const { return m_countdownValue; }
    const std::optional<RecordingConfiguration>& configuration() const { return m_configuration; }

    // MARK: state queries
    // Whether a new recording may be prepared: none runs, starts or is being finished. A
    // completed one is saved and torn down, so the next need not wait for the state's return to
    // idle 0.1 s later (that return leaves a newer state alone).
    bool canPrepare() const
    {
        const auto kind = m_recordingState.kind();
        return kind == RecordingState::Kind::idle || kind == RecordingState::Kind::completed;
    }
    bool canStart() const { return m_recordingState.kind() == RecordingState::Kind::ready; }
    bool canPause() const { return m_recordingState.canPause(); }
    bool canResume() const { return m_recordingState.canResume(); }
    bool canStop() const { return m_recordingState.canStop(); }
    // The duration as minutes and seconds ("01:15", "75:00").
    std::string formattedDuration() const;

    // MARK: startup trace
    void beginStartupTrace(const std::string& source);
    void cancelStartupTrace(const std::string& reason);
    void markStartupEvent(const std::string& name) { markStartupPhase(name); }
    const RecordingStartupProfiler* startupProfiler() const { return m_startupProfiler.get(); }

    // MARK: prewarming
    void prewarmShareableContent();
    void prewarmCamera(const std::optional<std::string>& deviceName);
    void stopPrewarmedCamera();
    // The first display the X server lists. Throws the load's error, or
    // RecordingError::captureDeviceUnavailable without a display.
    QCoro::Task<platform::ShareableDisplay> resolvePrimaryDisplay();

    // MARK: recording
    // From idle to ready. Throws RecordingError or the engine preparation's error; the state
    // is idle again after any failure, and nothing the preparation made stays on disk. A
    // cancelPreparation() while this runs makes it return without error, idle, having
    // discarded what it built: a start flow tests canStart() before it starts.
    QCoro::Task<> prepareRecording(RecordingMode mode, RecordingConfiguration configuration);
    // From ready to recording. Throws RecordingError ("Recording not prepared", "No
    // configuration set", captureDeviceUnavailable when a capture does not start, after which
    // the state is idle and nothing runs). A cancel during the countdown, or a stop while it
    // still starts the captures, makes it return without starting anything further.
    QCoro::Task<> startRecording();
    void pauseRecording();
    void resumeRecording();
    // Finishes the output and saves the metadata; completed, then idle 0.1 s later. Throws
    // RecordingError; after a failure past its first check it has torn the recording down
    // (sleep allowed, panel and menu-bar item hidden), keeping what was recorded, and the state
    // is failed, then idle. A recording that captured neither picture nor sound keeps no file
    // and ends the same way, its fileWriteError saying that nothing was captured.
    QCoro::Task<> stopRecording();
    // What every way of stopping calls (the menu-bar item, the panel, quitting; the auto-stop
    // reports alike): stopRecording(), telling the user of a failure with "❌ Error stopping
    // recording: " and the error on the console and the alert "Error Stopping Recording" with
    // its description and where the recording was kept, when it was. A stop refused because
    // another is finishing or has finished this recording only prints: that one tells how it
    // ended. True when it stopped.
    QCoro::Task<bool> stopRecordingReportingFailure();
    // While preparing or ready: back to idle; the writers the preparation started are
    // cancelled (their files removed) and a running countdown ends. A finished recording is
    // never touched.
    void cancelPreparation();
    // What a start flow awaits: prepareRecording(), then startRecording(), each telling whether
    // this attempt went on. False when a cancel overtook it: the flow then ends quietly, since
    // a newer attempt may already own the panel and the startup trace.
    QCoro::Task<bool> prepareRecordingAttempt(
        RecordingMode mode, RecordingConfiguration configuration);
    QCoro::Task<bool> startRecordingAttempt();

    // MARK: checks
    static void validateConfiguration(const RecordingConfiguration& configuration);
    // Free space of the folder's file system: at least Constants::minimumDiskSpaceBytes.
    static void checkDiskSpace(const std::filesystem::path& folder);
    static void checkAvailableDiskSpace(std::optional<int64_t> availableBytes);
    // Creates a missing folder with its parents; refuses a file or a folder we can't write.
    static void validateOutputDirectory(const std::filesystem::path& folder);
    QCoro::Task<> checkPermissions(RecordingMode mode, RecordingConfiguration configuration,
        bool screenPermissionAlreadyResolved = false);
    // The cached content while younger than 300 s and the monitors have not changed since it
    // was loaded, else a load shared by every caller that asks while it runs (one that read the
    // monitors before a change is loaded again). Throws the permission's or the load's error, or
    // RecordingError::captureDeviceUnavailable for content without a display.
    QCoro::Task<platform::ShareableContentSnapshot> loadShareableContent(
        bool force, bool promptForPermission = true);
    static bool isCacheFresh(Date storedAt, Date now);
    std::optional<platform::CaptureDevice> resolveCameraDevice(
        const std::optional<std::string>& name) const;

    // MARK: cursor
    void hideCursorIfEnabled();
    void showCursor();
    void ensureCursorRestored();
    bool isCursorHidden() const { return m_isCursorHidden; }
    const CursorOverlaySettings& cursorOverlaySettings() const { return m_cursorOverlaySettings; }
    void setCursorOverlaySettings(const CursorOverlaySettings& settings)
    {
        m_cursorOverlaySettings = settings;
    }
    CursorOverlayController& cursorOverlayController() { return m_cursorOverlayController; }
    // What the application's termination does: shows a pointer this coordinator hid.
    void applicationWillTerminate();

    // MARK: iOS devices and the studio editor
    // The delegate to hand an iOS device engine's recording; it reports to this coordinator.
    std::weak_ptr<iOSDeviceRecordingDelegate> iOSDeviceDelegate() const { return m_iOSDelegate; }
    const std::shared_ptr<iOSDeviceCaptureEngine>& iOSDeviceEngine() const
    {
        return m_iOSDeviceEngine;
    }
    void setIOSDeviceEngine(std::shared_ptr<iOSDeviceCaptureEngine> engine)
    {
        m_iOSDeviceEngine = std::move(engine);
    }
    void deviceRecordingDidStart();
    void deviceRecordingDidFinish(const std::filesystem::path& fileURL);
    void deviceRecordingDidFail(const std::exception& error);
    void openStudioEditor(const std::filesystem::path& packageURL);
    void studioEditorWindowWillClose(StudioEditorWindows::Window* window);
    const std::vector<std::shared_ptr<StudioEditorWindows::Window>>& studioEditorWindows() const
    {
        return m_studioEditorWindows;
    }

    // MARK: system events
    void installSystemEventObservers();
    void removeSystemEventObservers();
    std::size_t systemEventObserverCount() const
    {
        return m_systemEventObservers.size() + m_screenEventObservers.size();
    }
    static void logStreamError(const platform::CaptureStreamError& error);

    // MARK: what the current or last recording holds
    const std::shared_ptr<ScreenCaptureEngine>& screenEngine() const { return m_screenEngine; }
    const std::shared_ptr<AudioCaptureEngine>& audioEngine() const { return m_audioEngine; }
    const std::shared_ptr<MediaWriter>& mediaWriter() const { return m_mediaWriter; }
    const std::shared_ptr<CameraCaptureEngine>& cameraEngine() const { return m_cameraEngine; }
    const std::shared_ptr<LayerRecordingManager>& layerRecordingManager() const
    {
        return m_layerRecordingManager;
    }
    const std::shared_ptr<AudioOnlyRecorder>& audioOnlyRecorder() const
    {
        return m_audioOnlyRecorder;
    }
    const std::shared_ptr<MetadataRecorder>& metadataRecorder() const { return m_metadataRecorder; }
    const std::shared_ptr<ZoomRenderer>& zoomRenderer() const { return m_zoomRenderer; }
    const std::optional<std::string>& prewarmedCameraDeviceName() const
    {
        return m_prewarmedCameraDeviceName;
    }
    const std::optional<platform::ShareableContentSnapshot>& cachedShareableContent() const
    {
        return m_cachedShareableContent;
    }
    bool shouldUseWindowPump() const { return m_shouldUseWindowPump; }
    int pumpFrameRate() const { return m_pumpFrameRate; }
    double timeOffset() const { return m_timeOffset; }
    double elapsedBeforePause() const { return m_elapsedBeforePause; }
    std::optional<Date> startTime() const { return m_startTime; }
    bool isStoppingRecording() const { return m_live->isStoppingRecording; }
    bool didHandleWriterFailure() const { return m_live->didHandleWriterFailure; }
    bool isStreamRecoveryInProgress() const { return m_live->isStreamRecoveryInProgress; }
    bool isAwaitingStreamRestartFirstFrame() const
    {
        return m_live->awaitingStreamRestartFirstFrame;
    }

    struct FrameStatistics {
        int64_t captured = 0; // screen frames the stream delivered
        int64_t written = 0; // screen frames the writer took and keeps for the movie
        int64_t thinned = 0; // frames it took and let go later to keep pace (MediaWriter)
    };
    FrameStatistics frameStatistics() const
    {
        const int64_t taken
            = m_shouldUseWindowPump ? windowPumpStatistics().written : m_live->framesWritten.load();
        const int64_t thinned = m_mediaWriter ? m_mediaWriter->thinnedVideoFrameCount() : 0;
        return { m_live->framesCaptured, taken - thinned, thinned };
    }
    // The running window pump's counts, else those of the last one stopped.
    WindowPump::Stats windowPumpStatistics() const
    {
        return m_windowPump ? m_windowPump->stats() : m_lastPumpStats;
    }
    const std::shared_ptr<RecordingTimeline>& timeline() const { return m_timeline; }

    // MARK: for tests
    void setShareableContentLoader(ContentLoader loader) { m_contentLoader = std::move(loader); }
    // How long one minute of auto-stop lasts (a minute, unless a test shortens it).
    void setAutoStopMinuteLength(std::chrono::milliseconds length) { m_autoStopMinute = length; }

signals:
    void recordingStateChanged(const qv::RecordingState& state);
    void recordingDurationChanged(double seconds);
    void isPausedChanged(bool paused);
    void countdownValueChanged(int seconds);

private:
    struct ContentLoad;
    class DeviceDelegate;

    // Published setters: each announces a change.
    void setRecordingState(RecordingState state);
    void setRecordingDuration(double seconds);
    void setPaused(bool paused);
    void setCountdownValue(int seconds);

    // From the first load on: a change of the monitors drops the cache and any load under way.
    void followDisplayChanges();
    void dropShareableContent();
    // Caches content read while the monitors were those of `displayGeneration`, when they
    // still are.
    void cacheShareableContent(
        const platform::ShareableContentSnapshot& content, uint64_t displayGeneration);

    void setupKeyboardShortcuts();
    void releasePrewarmedCamera();
    void setupTerminationHandler();

    void markStartupPhase(const std::string& name);
    void finishStartupTrace(const std::string& finalPhase);

    // Preparation.
    void installPreparation(RecordingPreparation::Result& result, const RecordingMode& mode);
    void installCaptureHandlers(const RecordingMode& mode);
    void returnToIdleAfterFailedPreparation();

    // Start, timers.
    QCoro::Task<> performCountdown(int seconds);
    void startDurationTimer();
    void startAutoStopTimer(int minutes);
    void configureCursorOverlay(const RecordingConfiguration& configuration);
    bool startWasInterrupted() const;

    // The live pipeline's hooks: the recording's timeline, the pointer feeds, click zoom and
    // the window pump.
    std::optional<double> recordingTimelineSeconds() const;
    void startCursorTracking(const LiveCursorTracker::Settings& settings);
    // Both pointer feeds measure from the display the capture measures its rectangle from.
    void measurePointerFromCapture();
    std::optional<platform::Point> pointerLocation();
    void handleClick(platform::Point at, ClickType type);
    void handleCursorMove(platform::Point at);
    void recordInitialCursorSample();
    void sampleCursor();

    // Stop and hand-off.
    // File time 0 of the screen and camera files: the host time the captures start, so sound
    // from the first moment is kept and a stop before the first frame still has a movie.
    void startWriterSessions();
    // Starts the screen writer's session, and the camera file's with it, at `start`; false
    // (and a line on the console) when the writer refuses.
    static bool startWriterSessionsAt(const std::shared_ptr<MediaWriter>& writer,
        const std::shared_ptr<CameraCaptureEngine>& camera, platform::MediaTime start);
    void invalidateRecordingTimers();
    // The end of a recording: sleep allowed again, the menu-bar item and the panel hidden.
    void releaseRecordingControls();
    // The clock of the recording back to zero, and its configuration gone.
    void resetRecordingTimes();
    void stopCursorOverlay();
    QCoro::Task<> stopEngines();
    QCoro::Task<std::filesystem::path> finishOutput(double duration);
    PackageConfiguration packageConfiguration(double duration) const;
    std::filesystem::path metadataURL(const std::filesystem::path& recordingURL) const;
    // Ends the metadata recorder's collection and writes its file for the recording.
    void saveMetadata(const std::filesystem::path& recordingURL, double duration);
    std::filesystem::path generateOutputURL() const;
    void handOff(const std::filesystem::path& recordingURL,
        const std::filesystem::path& trimmerMovie, bool hasStudioFeatures, bool shouldOpenTrimmer,
        bool wasAudioOnly);
    void returnToIdleSoon();

    // Failures. A failed start keeps nothing; a recording that fails later keeps what it
    // recorded.
    QCoro::Task<> cleanupAfterError(bool keepRecording = true);
    QCoro::Task<> keepOrCancelOutput(bool keepRecording);
    // Whether the recording's files hold any picture or sound (an audio-only recording counts
    // as holding some).
    bool holdsRecording() const;
    // Cancels the writers and recorders of the current recording, removing what they created.
    void discardOutput();
    QCoro::Task<> failRecording(RecordingError error, std::string context, std::string title);
    // The capture handlers this coordinator installed, and what they hold, let go of.
    void dropCaptureHandlers();
    // Once idle: lets go of what only the last recording used (its capture handlers, the click
    // zoom's renderer with its pool of screen-sized pictures) and hands what the recording's
    // threads freed back to the kernel, off the main thread.
    void releaseRecordingMemory();
    void handleMediaWriterFailure(RecordingError error);
    // From a capture thread after a refused append: claims a failed writer once and has the
    // main thread end the recording.
    static void reportWriterFailureIfNeeded(const std::shared_ptr<LiveRecordingState>& live,
        const std::shared_ptr<MediaWriter>& writer, QPointer<RecordingCoordinator> coordinator);
    void resetSmartClickZoomState();
    void stopWindowPump();
    // The first frame of a restarted stream, on the capture thread: moves the writer's offset
    // so the new stream follows the last frame, and takes the downtime out of the timeline.
    static void applyStreamRestartOffsetIfNeeded(const std::shared_ptr<LiveRecordingState>& live,
        const std::shared_ptr<MediaWriter>& writer,
        const std::shared_ptr<CameraCaptureEngine>& camera,
        const std::shared_ptr<RecordingTimeline>& timeline, const std::shared_ptr<WindowPump>& pump,
        QPointer<RecordingCoordinator> coordinator, platform::MediaTime frameEnd,
        platform::MediaTime frameDuration);
    void reportStreamError(const platform::CaptureStreamError& error);
    QCoro::Task<> handleStreamInterruption(platform::CaptureStreamError error);
    // After a failure's alert: where the kept recording lies, when one was kept, and what
    // became of its camera.
    void tellWhereTheRecordingWasKept();
    // Once the package's layers are settled: whether its camera recorded all of it, from the
    // camera writer taken before they were finished (none without a camera).
    void noteCameraOutcome(const std::shared_ptr<MediaWriter>& cameraWriter);
    // Tells the noted camera outcome once, in an alert.
    void tellOfTheCamera();
    // The sentence naming where the last failure kept its recording, once: none when nothing
    // was kept or it was told already.
    std::optional<std::string> takeKeptRecordingNote();
    void reportStopFailure(std::exception_ptr error);

    void logSystemEvent(const std::string& label);

    RecordingWindows m_windows;
    RecordingState m_recordingState;
    double m_recordingDuration = 0;
    int m_countdownValue = 0;
    std::shared_ptr<LiveRecordingState> m_live = std::make_shared<LiveRecordingState>();

    std::optional<RecordingConfiguration> m_configuration;
    std::optional<Date> m_startTime;
    double m_elapsedBeforePause = 0;
    double m_timeOffset = 0;
    int m_streamRecoveryAttempts = 0;
    // The session's events (D-Bus) and the X screen's; both are logged alike.
    std::vector<std::unique_ptr<platform::SystemEventWatcher::Observation>> m_systemEventObservers;
    std::vector<std::unique_ptr<platform::ScreenEventWatcher::Observation>> m_screenEventObservers;

    std::shared_ptr<ScreenCaptureEngine> m_screenEngine;
    std::shared_ptr<AudioCaptureEngine> m_audioEngine;
    std::shared_ptr<MediaWriter> m_mediaWriter;
    std::shared_ptr<CameraCaptureEngine> m_cameraEngine;
    std::shared_ptr<iOSDeviceCaptureEngine> m_iOSDeviceEngine;
    std::shared_ptr<AudioOnlyRecorder> m_audioOnlyRecorder;
    std::optional<std::string> m_prewarmedCameraDeviceName;
    std::shared_ptr<LayerRecordingManager> m_layerRecordingManager;
    std::shared_ptr<ZoomRenderer> m_zoomRenderer;
    std::shared_ptr<MetadataRecorder> m_metadataRecorder;
    std::shared_ptr<RecordingTimeline> m_timeline;
    std::shared_ptr<WindowPump> m_windowPump;
    WindowPump::Stats m_lastPumpStats;
    std::unique_ptr<LiveCursorTracker> m_cursorTracker;
    std::unique_ptr<platform::PointerLocator> m_pointerLocator;
    std::optional<platform::GlobalOrigin> m_pointerOrigin; // the running recording's
    // The movie or package a failed recording kept on disk, until the user has been told.
    std::optional<std::filesystem::path> m_keptRecordingURL;
    // What to tell of the last recording's camera, until told.
    std::optional<CameraRecordingNotice> m_cameraNotice;

    ContentLoader m_contentLoader;
    std::optional<platform::ShareableContentSnapshot> m_cachedShareableContent;
    std::optional<Date> m_cachedShareableContentUpdatedAt;
    std::shared_ptr<ContentLoad> m_shareableContentLoadTask;
    // Counts the changes of the monitors heard of.
    uint64_t m_displayGeneration = 0;
    std::unique_ptr<platform::ScreenEventWatcher::Observation> m_displayChanges;

    std::unique_ptr<RecordingStartupProfiler> m_startupProfiler;

    bool m_shouldUseWindowPump = false;
    int m_pumpFrameRate = 60;

    CursorOverlayController m_cursorOverlayController;
    std::vector<std::shared_ptr<StudioEditorWindows::Window>> m_studioEditorWindows;
    bool m_isCursorHidden = false;
    std::unique_ptr<platform::CursorHiding::Token> m_cursorHiding;
    CursorOverlaySettings m_cursorOverlaySettings = CursorOverlaySettings::defaultSettings();

    std::shared_ptr<iOSDeviceRecordingDelegate> m_iOSDelegate; // a DeviceDelegate
    // Counts preparations, so one that a cancel overtook knows it.
    uint64_t m_preparationGeneration = 0;
    std::shared_ptr<RecordingCountdown> m_countdown;
    std::chrono::milliseconds m_autoStopMinute { 60'000 };
    // Lets posted work and timers find out that the coordinator is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qv

Q_DECLARE_METATYPE(qv::RecordingState)

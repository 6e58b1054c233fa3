#pragma once
// The editing model of one trimmer window: the player view and player that show the finished
// recording, and as published state everything the window, its timeline, the preview zoom and
// the exports read and change (loading and export flags, cut segments, waveform, metadata, zoom
// keyframes and segments, the camera file, the editor time, scrubbing, cursor and background
// settings). Beside it: the loaded asset, item and file, the coalesced-seek state, the player
// rebuild after many seeks, and the preview's zoom.
//
// Every write of a published property emits objectWillChange() before the value is stored
// (also when it does not change; an in-place change counts as one write) and its own
// ...Changed() after. Errors handed to callers are of the domain "VideoTrimmer" with a negative
// code; a player's error is passed on unchanged.
//
// Thread: main. Player callbacks, the waveform and the metadata read finish on workers or the
// player's thread and reach the model on the main thread, holding it by QPointer; none keeps a
// closed window's model alive.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the media and model headers need
#include "editing/CursorRendererCache.h"
#include "editing/EditorPlaybackClock.h"
#include "editing/EditorScheduler.h"
#include "editing/PreviewZoomState.h"
#include "editing/RunningExport.h"
#include "editing/TrimmerWindow.h"
#include "editing/VideoSegment.h"
#include "editing/ZoomCameraEngine.h"
#include "editing/ZoomFunctions.h"
#include "editing/ZoomPreviewSource.h"
#include "model/BackgroundSettings.h"
#include "model/CursorClick.h"
#include "model/CursorOverlaySettings.h"
#include "model/CursorPosition.h"
#include "model/RecordingMetadata.h"
#include "model/Uuid.h"
#include "model/ZoomEvent.h"
#include "model/ZoomKeyframe.h"
#include "model/ZoomSegment.h"
#include "platform/core/Geometry.h"
#include "platform/core/MediaTime.h"
#include "platform/ffmpeg/MediaError.h"
#include "platform/playback/Asset.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerItem.h"
#include "platform/playback/PlayerView.h"
#endif

#include <QObject>
#include <QTransform>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace qv {

class VideoTrimmerViewModel : public QObject, public ZoomPreviewSource {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isTrimming READ isTrimming NOTIFY isTrimmingChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
    Q_PROPERTY(double exportProgress READ exportProgress NOTIFY exportProgressChanged)
    Q_PROPERTY(bool isCutMode READ isCutMode NOTIFY isCutModeChanged)
    Q_PROPERTY(
        bool isGeneratingWaveform READ isGeneratingWaveform NOTIFY isGeneratingWaveformChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(bool isScrubbing READ isScrubbing NOTIFY isScrubbingChanged)
    Q_PROPERTY(bool backgroundEnabled READ backgroundEnabled NOTIFY backgroundEnabledChanged)
public:
    static constexpr const char* kErrorDomain = "VideoTrimmer";
    static constexpr int32_t kTimescale = 600;
    static constexpr std::int64_t kSeekRefreshThreshold = 400;
    static constexpr double kMinSeekInterval = 1.0 / 30;

    // Nothing: success.
    using LoadCompletion = std::function<void(std::optional<platform::MediaError>)>;
    using ExportResult = std::variant<std::filesystem::path, platform::MediaError>;
    using ExportCompletion = std::function<void(ExportResult)>;
    // The trimmed export of the export layer: the item's in-to-out range beside the source.
    using TrimmedExporter = std::function<void(VideoTrimmerViewModel&, ExportCompletion)>;
    using ExportSuccessHandler = std::function<void(const std::filesystem::path& url)>;

    explicit VideoTrimmerViewModel(
        std::shared_ptr<EditorScheduler> scheduler = EditorScheduler::mainQueue(),
        QObject* parent = nullptr);
    ~VideoTrimmerViewModel() override;

    // --- Published state -----------------------------------------------------------------
    platform::PlayerView& playerView() { return *m_playerView; }
    const platform::PlayerView& playerView() const { return *m_playerView; }
    bool isLoading() const { return m_isLoading; }
    bool isTrimming() const { return m_isTrimming; }
    bool isExporting() const { return m_isExporting; }
    void setIsExporting(bool value);
    double exportProgress() const { return m_exportProgress; }
    void setExportProgress(double value);
    const std::vector<VideoSegment>& segments() const { return m_segments; }
    void setSegments(std::vector<VideoSegment> value);
    bool isCutMode() const { return m_isCutMode; }
    const std::optional<Uuid>& selectedSegmentId() const { return m_selectedSegmentId; }
    const std::vector<float>& waveformSamples() const { return m_waveformSamples; }
    bool isGeneratingWaveform() const { return m_isGeneratingWaveform; }
    const std::optional<RecordingMetadata>& metadataValue() const { return m_metadata; }
    void setMetadata(std::optional<RecordingMetadata> value);
    const std::vector<ZoomKeyframe>& zoomKeyframes() const { return m_zoomKeyframes; }
    void setZoomKeyframes(std::vector<ZoomKeyframe> value);
    std::span<const ZoomSegment> zoomSegments() const override { return m_zoomSegments; }
    const std::vector<ZoomSegment>& zoomSegmentList() const { return m_zoomSegments; }
    void setZoomSegments(std::vector<ZoomSegment> value);
    const std::optional<std::filesystem::path>& cameraURL() const { return m_cameraURL; }
    // Kept only when it lies inside the movie's folder (links and ".." resolved); otherwise
    // the camera is missing and a warning says why.
    void setCameraURL(std::optional<std::filesystem::path> value);
    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double value);
    bool isScrubbing() const override { return m_isScrubbing; }
    const CursorOverlaySettings& cursorOverlaySettings() const { return m_cursorOverlaySettings; }
    void setCursorOverlaySettings(CursorOverlaySettings value);
    // What the preview's cursor renderer is built from: the settings and the metadata's samples
    // and clicks, with a revision that moves on every time the metadata is replaced, so that new
    // samples of the same count and end times still get a new renderer. The spans live until
    // the next setMetadata().
    CursorOverlayData cursorOverlayData() const;
    const BackgroundSettings& backgroundSettings() const { return m_backgroundSettings; }
    void setBackgroundSettings(BackgroundSettings value);
    bool backgroundEnabled() const { return m_backgroundEnabled; }
    void setBackgroundEnabled(bool value);

    // ZoomPreviewSource
    const RecordingMetadata* metadata() const override
    {
        return m_metadata ? &*m_metadata : nullptr;
    }

    // --- Plain state ---------------------------------------------------------------------
    EditorPlaybackClock& playbackClock() { return *m_playbackClock; }
    const std::shared_ptr<platform::Asset>& asset() const { return m_asset; }
    const std::shared_ptr<platform::PlayerItem>& playerItem() const { return m_playerItem; }
    const std::optional<std::filesystem::path>& fileURL() const { return m_fileURL; }
    platform::MediaTime videoDuration() const { return m_videoDuration; }
    std::int64_t seekCount() const { return m_seekCount; }
    std::int64_t seekGeneration() const { return m_seekGeneration; }
    double lastSeekIssuedAt() const { return m_lastSeekIssuedAt; }
    std::optional<double> pendingSeekTime() const { return m_pendingSeekTime; }
    bool pendingSeekPrecise() const { return m_pendingSeekPrecise; }
    bool hasDeferredRefresh() const { return m_deferredRefreshTimer != nullptr; }
    // A rebuilt player is waiting for its item to be ready.
    bool isRebuildingPlayer() const { return m_rebuildPlayer != nullptr; }
    bool hasTimeObserver() const { return m_timeObserver.has_value(); }
    PreviewZoomState& previewZoom() { return m_previewZoom; }
    bool hasZoomSegmentCache() const { return m_previewZoom.hasCache(); }

    TrimmerWindow* window() const { return m_window; }
    void setWindow(TrimmerWindow* window) { m_window = window; }
    // The export layer's running export, so cancelExport() can stop it.
    void setRunningExport(std::shared_ptr<RunningExport> running)
    {
        m_exportSession = std::move(running);
    }
    const std::shared_ptr<RunningExport>& runningExport() const { return m_exportSession; }
    void setTrimmedExporter(TrimmedExporter exporter) { m_trimmedExporter = std::move(exporter); }
    // Told of a successful built-in trimmed export (the in-process "VideoTrimmerExportSuccess").
    void setExportSuccessHandler(ExportSuccessHandler handler)
    {
        m_exportSuccess = std::move(handler);
    }

    // --- Lifecycle and loading -----------------------------------------------------------
    void loadVideo(const std::filesystem::path& url, LoadCompletion completion);
    void setupTimeObserver();
    double editorCurrentTime() const;
    void cleanup();
    void cancelExport();

    // --- Seeking and scrubbing -----------------------------------------------------------
    void seek(double time, bool precise = false, bool allowThrottling = false);
    bool beginScrubbing(double time);
    void updateScrubbing(double time);
    void endScrubbing(double time);
    void timelineClickSeek(double time);
    void refreshPlayerIfNeeded();

    // --- Cut segments --------------------------------------------------------------------
    void toggleCutMode();
    void addCutAtCurrentTime();
    void splitSegment(double time);
    void toggleSegmentDeletion(const VideoSegment& segment);
    void toggleSegment(const Uuid& id);
    void selectSegment(const VideoSegment& segment);
    double totalActiveDuration() const;

    // --- Zoom segments -------------------------------------------------------------------
    void addZoomSegment(
        double time, double duration = ZoomSegment::kDefaultDuration, double zoomLevel = 2.0);
    void updateZoomSegment(const ZoomSegment& segment);
    void deleteZoomSegment(const Uuid& id);
    void moveSegment(const Uuid& id, double time);
    void resizeSegmentStart(const Uuid& id, double time);
    void resizeSegmentEnd(const Uuid& id, double time);
    void syncMetadataZoomSegments();
    void invalidateZoomSegmentCache();

    // --- Zoom keyframes ------------------------------------------------------------------
    void addZoomKeyframe(double time, std::optional<platform::Point> center, double level = 2.0);
    void updateZoomKeyframe(const ZoomKeyframe& keyframe);
    void deleteZoomKeyframe(const Uuid& id);
    std::vector<ZoomKeyframe> previewReanchoredKeyframes() const;

    struct KeyframeState {
        double scale = 1;
        platform::Point center { 0.5, 0.5 };
    };
    static std::vector<ZoomKeyframe> computeReanchoredKeyframes(
        const std::vector<ZoomKeyframe>& keyframes,
        const std::vector<CursorPosition>& cursorPositions,
        const std::vector<ZoomEvent>& fallbackEvents = {});
    static QTransform zoomPreviewTransform(
        platform::Point center, double scale, platform::Size viewSize);
    static KeyframeState previewSegmentedKeyframeState(double time,
        const std::vector<ZoomKeyframe>& keyframes,
        const std::optional<std::vector<CursorPosition>>& cursorPositions);
    // The preview's keyframe ease: quintic, unlike the export's cubic.
    static double previewCubicEaseInOut(double t);

    // --- Metadata and migration ----------------------------------------------------------
    static std::vector<ZoomSegment> generateAutoZoomSegments(
        const std::vector<ZoomEvent>& zoomEvents, const std::vector<CursorClick>& cursorClicks,
        const std::vector<CursorPosition>& cursorPositions, double videoDuration,
        const std::vector<ZoomSegment>& manualSegments = {});
    static std::vector<ZoomSegment> migrateKeyframesToSegments(
        const std::vector<ZoomKeyframe>& keyframes, double videoDuration);
    static std::vector<ZoomSegment> migrateEventsToSegments(
        const std::vector<ZoomEvent>& events, double videoDuration);
    static RecordingMetadata migrateZoomMetadata(RecordingMetadata metadata);
    // The metadata file of the movie at `movie`: ".metadata.json" in a recording package
    // (a ".screen.mov" movie, or a folder with ".package.json"), else "<name>.metadata.json"
    // beside it; only files inside the movie's folder count. Nothing when neither exists.
    static std::optional<std::filesystem::path> metadataFile(const std::filesystem::path& movie);

    // --- The preview zoom and the shared statics -------------------------------------------
    static double zoomCubicEaseInOut(double x) { return qv::zoomCubicEaseInOut(x); }
    static std::optional<platform::Point> cursorPosition(
        double time, std::span<const CursorPosition> positions)
    {
        return qv::cursorPosition(time, positions);
    }

    // --- Built-in trimming -----------------------------------------------------------------
    // Answers once: true when the user confirmed and the trimmed export succeeded.
    void beginTrimming(std::function<void(bool)> completion);
    void autoStartTrimming();

signals:
    void objectWillChange();
    void isLoadingChanged();
    void isTrimmingChanged();
    void isExportingChanged();
    void exportProgressChanged();
    void segmentsChanged();
    void isCutModeChanged();
    void selectedSegmentIdChanged();
    void waveformSamplesChanged();
    void isGeneratingWaveformChanged();
    void metadataChanged();
    // The metadata read that follows a load has ended, with a file or without one: everything
    // the load sets (the metadata, its zoom keyframes and segments, automatic ones included) is
    // in place.
    void metadataLoaded();
    void zoomKeyframesChanged();
    void zoomSegmentsChanged();
    void cameraURLChanged();
    void currentTimeChanged();
    void isScrubbingChanged();
    void cursorOverlaySettingsChanged();
    void backgroundSettingsChanged();
    void backgroundEnabledChanged();
    // A seek was handed to the player: its target, and whether it asked for no tolerance.
    void seekIssued(double seconds, bool precise);

private:
    template <typename T, typename Signal> void write(T& member, T value, Signal changed)
    {
        emit objectWillChange();
        member = std::move(value);
        emit(this->*changed)();
    }

    std::shared_ptr<platform::Player> player() const { return m_playerView->player(); }

    // Loading
    void statusChanged(platform::PlayerItem::Status status);
    void checkReadiness();
    void generateWaveform();
    void loadMetadataIfAvailable();
    void publishMetadata(RecordingMetadata metadata);
    void exportTrimmedVideo(ExportCompletion completion);

    // Seeking
    double clampedEditorTime(double time) const;
    void cancelPendingSeek();
    void performSeek(double time, bool precise);
    void scheduleCoalescedSeek();
    void scheduleDeferredRefreshCheck();
    void swapInRebuiltPlayer(std::shared_ptr<platform::Player> player,
        std::shared_ptr<platform::PlayerItem> item, std::shared_ptr<platform::Asset> asset);

    // Cuts
    platform::MediaTime shownCutTime(const platform::Player& player) const;

    // Keyframes
    void syncMetadataZoomKeyframes();
    std::optional<platform::Point> inferCursorCenter(double time) const;
    void sortZoomSegments();
    double boundingDuration() const; // 0: no bound

    std::shared_ptr<EditorScheduler> m_scheduler;

    // Published
    std::unique_ptr<platform::PlayerView> m_playerView;
    bool m_isLoading = true;
    bool m_isTrimming = false;
    bool m_isExporting = false;
    double m_exportProgress = 0;
    std::vector<VideoSegment> m_segments;
    bool m_isCutMode = false;
    std::optional<Uuid> m_selectedSegmentId;
    std::vector<float> m_waveformSamples;
    bool m_isGeneratingWaveform = false;
    std::optional<RecordingMetadata> m_metadata;
    std::uint64_t m_cursorDataRevision = 0; // moved on by every setMetadata()
    std::vector<ZoomKeyframe> m_zoomKeyframes;
    std::vector<ZoomSegment> m_zoomSegments;
    std::optional<std::filesystem::path> m_cameraURL;
    double m_currentTime = 0;
    bool m_isScrubbing = false;
    CursorOverlaySettings m_cursorOverlaySettings;
    BackgroundSettings m_backgroundSettings;
    bool m_backgroundEnabled = false;

    // Plain
    std::unique_ptr<EditorPlaybackClock> m_playbackClock;
    std::shared_ptr<platform::Asset> m_asset;
    std::shared_ptr<platform::PlayerItem> m_playerItem;
    std::optional<std::filesystem::path> m_fileURL;
    std::shared_ptr<RunningExport> m_exportSession;
    platform::MediaTime m_videoDuration = platform::MediaTime::zero();
    bool m_isObservingPlayerItem = false;
    QMetaObject::Connection m_statusObservation;
    QMetaObject::Connection m_timeJumpedObserver;
    std::optional<platform::Player::TimeObserverToken> m_timeObserver;
    std::shared_ptr<platform::Player> m_timeObserverPlayer;
    std::int64_t m_seekCount = 0;
    std::shared_ptr<ScheduledWork> m_deferredRefreshTimer;
    std::optional<double> m_pendingSeekTime;
    bool m_pendingSeekPrecise = false;
    std::shared_ptr<ScheduledWork> m_seekCoalesceWorkItem;
    double m_lastSeekIssuedAt = 0;
    std::int64_t m_seekGeneration = 0;
    PreviewZoomState m_previewZoom; // the zoom segment cache and the preview's engine
    TrimmerWindow* m_window = nullptr;
    LoadCompletion m_loadCompletion;
    TrimmedExporter m_trimmedExporter;
    ExportSuccessHandler m_exportSuccess;
    // A rebuilt player waiting for its item to be ready.
    std::shared_ptr<platform::Player> m_rebuildPlayer;
};

} // namespace qv

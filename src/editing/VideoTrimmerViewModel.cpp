/*
 * Sets up the editing model with an empty player, holds the published state that other code may
 * set, and takes the model down again. The setters here go through write(), so a listener hears
 * objectWillChange() before the store and the property's own signal after it; the metadata and the
 * camera path need extra work first. cleanup() stops the clock, the pending seek, the observers
 * and the player, and calls cancelExport() while the export flag is set. Only then does it let go
 * of the export session and the media.
 */
#include "editing/VideoTrimmerViewModel.h"

#include "editing/EditingLogging.h"
#include "platform/core/Console.h"
#include "platform/core/FileSystem.h"

namespace qv {

namespace {
BackgroundSettings initialBackground()
{
    // The model's own two colours at 45 degrees, though the preset field names purple.
    GradientSettings gradient;
    gradient.colors = { CodableColor(0.1, 0.1, 0.15, 1.0), CodableColor(0.2, 0.15, 0.3, 1.0) };
    gradient.angle = 45;
    gradient.preset = GradientPreset::purple;
    return BackgroundSettings(
        StudioBackgroundType::gradient, gradient, std::nullopt, std::nullopt, 1.0);
}
} // namespace

// A null scheduler falls back to the main queue's, so m_scheduler is filled either way.
VideoTrimmerViewModel::VideoTrimmerViewModel(
    std::shared_ptr<EditorScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler ? std::move(scheduler) : EditorScheduler::mainQueue())
    , m_playerView(std::make_unique<platform::PlayerView>())
    , m_cursorOverlaySettings(CursorOverlaySettings::defaultSettings())
    , m_backgroundSettings(initialBackground())
    , m_playbackClock(std::make_unique<EditorPlaybackClock>())
    , m_previewZoom(*this)
{
    // The view gets its player first, since the clock attaches to whatever player the view holds.
    m_playerView->setPlayer(std::make_shared<platform::Player>());
    m_playbackClock->attach(m_playerView->player());
}

VideoTrimmerViewModel::~VideoTrimmerViewModel()
{
    // Owners call cleanup() first; this only lets go of what is still held.
    m_playbackClock->detach();
    if (m_seekCoalesceWorkItem)
        m_seekCoalesceWorkItem->cancel();
    // cleanup() cancels this timer only by way of cancelExport(), so it can still be pending here.
    if (m_deferredRefreshTimer)
        m_deferredRefreshTimer->cancel();
}

// cleanup() goes by this flag, not by the session, when it decides whether to cancel an export.
void VideoTrimmerViewModel::setIsExporting(bool value)
{
    write(m_isExporting, value, &VideoTrimmerViewModel::isExportingChanged);
}

void VideoTrimmerViewModel::setExportProgress(double value)
{
    write(m_exportProgress, value, &VideoTrimmerViewModel::exportProgressChanged);
}

// A cut publishes in steps: splitting one of three segments emits a list of two, then one of four.
// Listeners must cope with the gap in between.
void VideoTrimmerViewModel::setSegments(std::vector<VideoSegment> value)
{
    write(m_segments, std::move(value), &VideoTrimmerViewModel::segmentsChanged);
}

void VideoTrimmerViewModel::setMetadata(std::optional<RecordingMetadata> value)
{
    // Moved on before the write, so a metadataChanged() listener that calls cursorOverlayData()
    // already gets the new revision.
    ++m_cursorDataRevision;
    write(m_metadata, std::move(value), &VideoTrimmerViewModel::metadataChanged);
}

CursorOverlayData VideoTrimmerViewModel::cursorOverlayData() const
{
    CursorOverlayData data;
    data.settings = m_cursorOverlaySettings;
    if (m_metadata) {
        data.cursorPositions = m_metadata->cursorPositions;
        data.clickEvents = m_metadata->cursorClicks;
    }
    data.dataRevision = m_cursorDataRevision;
    return data;
}

// Stores the list in the order given; callers sort it and then copy it into the metadata
// themselves.
void VideoTrimmerViewModel::setZoomKeyframes(std::vector<ZoomKeyframe> value)
{
    write(m_zoomKeyframes, std::move(value), &VideoTrimmerViewModel::zoomKeyframesChanged);
}

void VideoTrimmerViewModel::setZoomSegments(std::vector<ZoomSegment> value)
{
    write(m_zoomSegments, std::move(value), &VideoTrimmerViewModel::zoomSegmentsChanged);
}

void VideoTrimmerViewModel::setCameraURL(std::optional<std::filesystem::path> value)
{
    if (value) {
        std::optional<std::filesystem::path> inside;
        // Without a loaded file there is no folder to compare with, so a camera path set before
        // m_fileURL is dropped.
        if (m_fileURL)
            inside = platform::containedPath(m_fileURL->parent_path(), *value);
        if (!inside) {
            qCWarning(lcEditing).noquote()
                << "The camera file" << QString::fromStdString(value->string())
                << "lies outside the recording's folder or is missing; it is not used";
        }
        // What is stored is the path containedPath() returned, not the caller's spelling of it.
        value = inside;
    }
    write(m_cameraURL, std::move(value), &VideoTrimmerViewModel::cameraURLChanged);
}

void VideoTrimmerViewModel::setCurrentTime(double value)
{
    write(m_currentTime, value, &VideoTrimmerViewModel::currentTimeChanged);
}

void VideoTrimmerViewModel::setCursorOverlaySettings(CursorOverlaySettings value)
{
    write(m_cursorOverlaySettings, std::move(value),
        &VideoTrimmerViewModel::cursorOverlaySettingsChanged);
}

void VideoTrimmerViewModel::setBackgroundSettings(BackgroundSettings value)
{
    write(
        m_backgroundSettings, std::move(value), &VideoTrimmerViewModel::backgroundSettingsChanged);
}

void VideoTrimmerViewModel::setBackgroundEnabled(bool value)
{
    write(m_backgroundEnabled, value, &VideoTrimmerViewModel::backgroundEnabledChanged);
}

void VideoTrimmerViewModel::cleanup()
{
    m_playbackClock->detach();
    if (m_seekCoalesceWorkItem)
        m_seekCoalesceWorkItem->cancel();
    m_seekCoalesceWorkItem.reset();
    m_pendingSeekTime.reset();
    m_pendingSeekPrecise = false;
    ++m_seekGeneration;
    // The observer is removed from the player it was registered on, which need not be the one the
    // view holds now.
    if (m_timeObserver) {
        if (m_timeObserverPlayer)
            m_timeObserverPlayer->removeTimeObserver(*m_timeObserver);
        m_timeObserver.reset();
        m_timeObserverPlayer.reset();
    }
    if (m_isObservingPlayerItem && m_playerItem) {
        disconnect(m_statusObservation);
        m_isObservingPlayerItem = false;
    }
    disconnect(m_timeJumpedObserver);
    m_rebuildPlayer.reset();
    // player() reads from the view, so the player is paused and emptied before the view lets go of
    // it.
    if (auto p = player()) {
        p->pause();
        p->replaceCurrentItem(nullptr);
    }
    m_playerView->setPlayer(nullptr);
    // This must precede the reset of m_exportSession below, because cancelExport() stops the
    // export through that pointer.
    if (m_isExporting)
        cancelExport();
    m_asset.reset();
    m_playerItem.reset();
    m_fileURL.reset();
    m_exportSession.reset();
}

void VideoTrimmerViewModel::cancelExport()
{
    if (m_exportSession)
        m_exportSession->cancel(); // the field stays, as the export may still report
    m_previewZoom.dropCache(); // the engine keeps its state
    if (m_deferredRefreshTimer)
        m_deferredRefreshTimer->cancel();
    m_deferredRefreshTimer.reset();
    if (m_seekCoalesceWorkItem)
        m_seekCoalesceWorkItem->cancel();
    m_seekCoalesceWorkItem.reset();
    m_pendingSeekTime.reset();
    m_pendingSeekPrecise = false;
    ++m_seekGeneration;
    // Listeners to isExportingChanged() still see the old progress; it returns to 0 just after.
    setIsExporting(false);
    setExportProgress(0);
}

} // namespace qv

// The trimmer window's life: loading on the first show, the movie's size and the zoom event
// times from workers, the camera file and its player, the picture-in-picture scale timer.

#include "editing/VideoTrimmerViewModel.h"
#include "platform/core/Console.h"
#include "platform/core/MainThread.h"
#include "platform/core/SerialQueue.h"
#include "platform/playback/Asset.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerItem.h"
#include "services/PerformanceProfiler.h"
#include "ui/trimmer/CameraFileDiscovery.h"
#include "ui/trimmer/CameraPlaybackSync.h"
#include "ui/trimmer/CameraSection.h"
#include "ui/trimmer/TrimmerPreview.h"
#include "ui/trimmer/TrimmerSettingsStore.h"
#include "ui/trimmer/TrimmerZoomPreview.h"
#include "ui/trimmer/VideoTrimmerView.h"
#include "ui/trimmer/ZoomEventTimes.h"

#include <QTimer>

#include <cmath>

namespace qv::ui {

namespace {

// Small reads of the recording beside the window: the movie's header and the metadata file.
platform::SerialQueue& sideQueue()
{
    // One queue serves every trimmer window, made on the first call. Natural-size loads and
    // metadata reads share it, so a slow read holds back the jobs queued behind it.
    static platform::SerialQueue queue("com.quorvantelis.trimmer.window");
    return queue;
}

} // namespace

// Qt also sends show events when a hidden window comes back, so m_opened lets only the first one
// start the loading.
void VideoTrimmerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    // Set before windowOpened(), so a show event raised while it runs does not open the window
    // twice.
    m_opened = true;
    windowOpened();
}

// Drops the camera of an earlier load, then hands the movie to the model. The rest runs in the
// callback, which may come after the view is gone: the QPointer is then null, and m_tornDown
// covers a view that still exists but has been closed down.
void VideoTrimmerView::loadVideo()
{
    setCameraTrackAvailable(false);
    m_model->setCameraURL(std::nullopt);
    QPointer<VideoTrimmerView> self(this);
    m_model->loadVideo(m_videoURL, [self](std::optional<platform::MediaError> error) {
        if (!self || self->m_tornDown)
            return;
        if (error) {
            self->showExportFailed(QString::fromStdString(error->message));
            return;
        }
        platform::consoleLine("Video loaded successfully and trimming started automatically");
        PerformanceProfiler::shared().start();
        self->setIsPlaying(false);
        self->m_awaitingMetadata = true;
        self->takeBaseline();
        self->m_cameraDiscovery->start();
        self->loadVideoNaturalSize();
    });
}

// Loads the asset on the side queue and returns to the main thread to touch the widgets. The URL
// is copied into the job, so the worker reads no member of the view; the QPointer is tested only
// on the main thread.
void VideoTrimmerView::loadVideoNaturalSize()
{
    QPointer<VideoTrimmerView> self(this);
    sideQueue().async([self, url = m_videoURL] {
        const auto asset = platform::Asset::make(url);
        // A missing asset becomes a MediaError here, so the main-thread step has one failure path
        // for both cases.
        const auto loaded = asset ? asset->load()
                                  : platform::Asset::LoadResult(platform::MediaError {
                                      "VideoTrimmer", -1, "Failed to load asset" });
        platform::runOnMain([self, loaded] {
            if (!self)
                return;
            // A failure is only logged: the size set earlier stays and the window goes on working
            // without a new one.
            if (const auto* error = std::get_if<platform::MediaError>(&loaded)) {
                platform::consoleLine(
                    "⚠️ Failed to load video natural size: " + error->message);
                return;
            }
            const auto& info = std::get<platform::AssetInfo>(loaded);
            if (!info.naturalSize)
                return;
            // Only the magnitude counts: a size of -1920 by 1080 is kept as 1920 by 1080.
            const platform::Size size { std::abs(info.naturalSize->width),
                std::abs(info.naturalSize->height) };
            self->m_videoNaturalSize = size;
            self->m_preview->setVideoNaturalSize(size);
            platform::consoleLine(
                "📐 Video natural size: " + std::to_string(static_cast<long long>(size.width)) + "x"
                + std::to_string(static_cast<long long>(size.height)));
        });
    });
}

// Keyframes already in the model win and are taken at once. Without them the side file is read on
// the worker, and the list is replaced later, with an empty one if nothing was found.
void VideoTrimmerView::loadZoomEvents()
{
    if (const auto& metadata = m_model->metadataValue();
        metadata && !metadata->zoomKeyframes.empty()) {
        m_zoomEventTimes = zoomEventTimes::fromKeyframes(metadata->zoomKeyframes);
        return;
    }
    QPointer<VideoTrimmerView> self(this);
    sideQueue().async([self, url = m_videoURL] {
        auto times = zoomEventTimes::read(url);
        // The lambda is mutable because captured values are const otherwise, and the move would
        // turn into a copy.
        platform::runOnMain([self, times = std::move(times)]() mutable {
            if (self)
                self->m_zoomEventTimes = std::move(times);
        });
    });
}

// --- The camera -------------------------------------------------------------------------------

void VideoTrimmerView::setCameraTrackAvailable(bool available)
{
    // The view's flag, the preview and the camera section must agree, so change the flag only
    // through this method.
    m_cameraTrackAvailable = available;
    m_preview->setHasCameraTrack(available);
    m_cameraSection->setHasCameraTrack(available);
}

// Takes the result of a camera search. A path makes the camera available and may load it; no path
// clears the flag, the model's URL and the player's item. Both ways end in updateCameraSync(),
// which reads the flag set here.
void VideoTrimmerView::cameraChecked(const std::optional<std::filesystem::path>& camera)
{
    if (camera) {
        // The model keeps the file only inside the recording's folder.
        m_model->setCameraURL(*camera);
        // Availability follows what the model kept, not the path that was passed in.
        setCameraTrackAvailable(m_model->cameraURL().has_value());
        if (m_cameraTrackAvailable && m_settings->value().includeCameraInExport)
            ensureCameraLoaded();
        updateCameraSync();
        return;
    }
    // Read before the flag is cleared; afterwards it would be false every time and the old item
    // would stay in the player.
    const bool had = m_cameraTrackAvailable;
    setCameraTrackAvailable(false);
    if (m_model->cameraURL())
        m_model->setCameraURL(std::nullopt);
    if (had)
        m_cameraPlayer->replaceCurrentItem(nullptr);
    updateCameraSync();
}

// Makes the camera player match the current state: a new item when the setting is on, the track is
// available and the model has a URL, otherwise no item. Calling it again replaces an item that is
// already loaded.
void VideoTrimmerView::ensureCameraLoaded()
{
    const auto& url = m_model->cameraURL();
    if (m_settings->value().includeCameraInExport && m_cameraTrackAvailable && url) {
        m_cameraPlayer->replaceCurrentItem(
            std::make_shared<platform::PlayerItem>(platform::Asset::make(*url)));
        // The camera plays muted beside the main player.
        m_cameraPlayer->setVolume(0);
        return;
    }
    m_cameraPlayer->replaceCurrentItem(nullptr);
}

void VideoTrimmerView::updateCameraSync()
{
    m_cameraSync->setActive(m_settings->value().includeCameraInExport && m_cameraTrackAvailable);
    if (m_cameraSync->isActive()) {
        // Bring the camera to the main player's place now, not at the next tick.
        if (const auto& main = m_model->playerView().player())
            m_cameraSync->tick(main->currentTime());
    }
}

// The store already holds the new values; `before` is the state to compare with. Only a change of
// includeCameraInExport touches the camera and the timer.
void VideoTrimmerView::settingsChanged(const TrimmerSettings& before)
{
    const bool include = m_settings->value().includeCameraInExport;
    if (include != before.includeCameraInExport) {
        // The search starts again when the camera is switched on. A camera already known is loaded
        // just below; one reported later is loaded by cameraChecked().
        if (include)
            m_cameraDiscovery->start();
        ensureCameraLoaded();
        // Runs after ensureCameraLoaded(), so the player's item is settled before the sync is
        // switched on or off.
        updateCameraSync();
        if (include)
            startOverlayTimer();
        else
            stopOverlayTimer();
    }
    // Asked for on any settings change, as others, such as the shrink factor, can alter the
    // picture too.
    m_preview->update();
}

// --- The picture-in-picture scale ----------------------------------------------------------------

double VideoTrimmerView::pipScale(double seconds)
{
    // Segments and shrink factor are passed afresh on each call, so the cache is asked with the
    // current edits.
    return m_pipCache->pipScale(
        seconds, m_model->zoomSegmentList(), m_settings->value().shrinkFactor);
}

void VideoTrimmerView::setOverlayScale(double scale)
{
    // The preview draws the export's shrink of each frame itself.
    m_overlayScale = scale;
}

// Polls the main player and stores the scale for its current time. Any running timer is removed
// first, so there is at most one.
void VideoTrimmerView::startOverlayTimer()
{
    stopOverlayTimer();
    m_overlayTimer = new QTimer(this);
    m_overlayTimer->setTimerType(Qt::PreciseTimer);
    // Integer division gives 33 ms, about 30 updates a second.
    m_overlayTimer->setInterval(1000 / 30);
    connect(m_overlayTimer, &QTimer::timeout, this, [this] {
        const auto& player = m_model->playerView().player();
        if (!player)
            return;
        const auto time = player->currentTime();
        // Without a usable time the last scale stays in place.
        if (!time.isValid() || !std::isfinite(time.seconds()))
            return;
        setOverlayScale(pipScale(time.seconds()));
    });
    m_overlayTimer->start();
}

void VideoTrimmerView::stopOverlayTimer()
{
    // Deleting a null pointer does nothing, so stopping twice is harmless. The pointer must be
    // cleared, or the next start would delete the same timer again.
    delete m_overlayTimer;
    m_overlayTimer = nullptr;
}

} // namespace qv::ui

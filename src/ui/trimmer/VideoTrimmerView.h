#pragma once
// One trimmer window on a finished recording: header, preview (standard or 9:16), aspect row and
// timeline, playback card, then the zoom editor row and the inspector with its background,
// cursor, camera and export cards, which scroll where the window is too low for them. It owns its
// editing model, its muted camera player and its settings, which start from the defaults in every
// window and are never stored.
//
// The first show loads the recording, the zoom event times and (on workers) the movie's size and
// the camera file. Space plays and pauses, Ctrl+S splits, Ctrl+W and Escape close, wherever the
// focus is. A close of any kind asks "Close Video Trimmer?" while an export runs or while what an
// export would take differs from when the recording had loaded or the last export succeeded;
// an export that ends while it asks changes what it says the close would lose.
// Export outcomes show as the alerts "Export Failed" and "Export Successful"; the window follows
// only its own model and player. One alert or question shows at a time: one that comes while
// another is on screen waits until that is answered, so no button changes under the pointer.
//
// Thread: main. Workers hand their answers back through the main loop to a window that still
// exists; the window's timers and checks end with it.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the model headers need
#include "model/Uuid.h"
#include "platform/core/Geometry.h"
#include "ui/trimmer/TrimmerExportInputs.h"
#endif

#include <QPointer>
#include <QWidget>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QMessageBox;
class QTimer;

namespace qv {
class EditorScheduler;
class VideoTrimmerViewModel;
namespace platform {
class Player;
}
} // namespace qv

namespace qv::ui {

class CameraFileDiscovery;
class CameraPiPOverlay;
class CameraPlaybackSync;
class CameraSection;
class ExportProgressView;
class LoadingView;
class PipScaleCache;
class PlaybackBar;
class TrimmerHeaderBar;
class TrimmerLowerPane;
class TrimmerPreview;
class TrimmerSelection;
class TrimmerSettingsStore;

class VideoTrimmerView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitlePrefix = "Video Trimmer - ";

    explicit VideoTrimmerView(std::filesystem::path videoURL,
        std::shared_ptr<EditorScheduler> scheduler = nullptr, QWidget* parent = nullptr);
    ~VideoTrimmerView() override;

    const std::filesystem::path& videoURL() const { return m_videoURL; }
    VideoTrimmerViewModel& model() const { return *m_model; }
    TrimmerSettingsStore& settings() const { return *m_settings; }
    TrimmerSelection& selection() const { return *m_selection; }
    TrimmerPreview& preview() const { return *m_preview; }
    PlaybackBar& playbackBar() const { return *m_playbackBar; }
    CameraFileDiscovery& cameraDiscovery() const { return *m_cameraDiscovery; }
    CameraPlaybackSync& cameraSync() const { return *m_cameraSync; }
    const std::shared_ptr<platform::Player>& cameraPlayer() const { return m_cameraPlayer; }

    bool isPlaying() const { return m_isPlaying; }
    bool forceDarkMode() const { return m_forceDarkMode; }
    bool hasCameraTrack() const { return m_cameraTrackAvailable; }
    platform::Size videoNaturalSize() const { return m_videoNaturalSize; }
    const std::vector<double>& zoomEventTimes() const { return m_zoomEventTimes; }
    double overlayScale() const { return m_overlayScale; }
    bool isOverlayTimerRunning() const { return m_overlayTimer != nullptr; }
    // True when a close would ask first.
    bool needsCloseConfirmation() const;
    // The alert or question on screen, if any.
    QMessageBox* currentAlert() const;
    // The last failed export's text, which its "Export Failed" alert shows.
    const QString& errorMessage() const { return m_errorMessage; }
    void showExportFailed(const QString& message);

    void togglePlayback();
    void closeWindow();
    // Closes without asking (the session is ending).
    void discardAndClose();
    void exportEditedVideo();
    void exportMergedVideo();
    void revealInFileManager();
    void setForceDarkMode(bool dark);
    // The picture-in-picture scale at a time (cached for a moment).
    double pipScale(double seconds);

signals:
    // The window has closed and tidied up.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class ModelWindow;

    void buildLayout();
    void installShortcuts();
    void windowOpened();
    void loadVideo();
    void loadVideoNaturalSize();
    void loadZoomEvents();
    void cameraChecked(const std::optional<std::filesystem::path>& camera);
    void ensureCameraLoaded();
    void updateCameraSync();
    void setCameraTrackAvailable(bool available);
    void settingsChanged(const TrimmerSettings& before);
    void startOverlayTimer();
    void stopOverlayTimer();
    void setOverlayScale(double scale);
    void setIsPlaying(bool playing);
    void hookEndOfPlayback();
    void refreshZoomEditorRow();
    void takeBaseline();
    void showExportSuccessful();
    // Shows `box` now, or once the alerts before it are answered.
    void showAlert(QMessageBox* box);
    void alertAnswered(QMessageBox* box);
    bool asksToClose() const;
    // What "Close Video Trimmer?" says closing would lose now; the question follows the export's
    // end while it shows.
    QString closeQuestionText() const;
    void refreshCloseQuestion();
    void tearDown();

    std::filesystem::path m_videoURL;
    std::shared_ptr<EditorScheduler> m_scheduler;
    std::unique_ptr<VideoTrimmerViewModel> m_model;
    std::unique_ptr<ModelWindow> m_modelWindow;
    std::shared_ptr<platform::Player> m_cameraPlayer;
    TrimmerSettingsStore* m_settings;
    TrimmerSelection* m_selection;
    CameraPiPOverlay* m_pip;
    PipScaleCache* m_pipCache;
    CameraFileDiscovery* m_cameraDiscovery;
    CameraPlaybackSync* m_cameraSync;

    TrimmerHeaderBar* m_header = nullptr;
    TrimmerPreview* m_preview = nullptr;
    LoadingView* m_loadingView = nullptr;
    ExportProgressView* m_exportProgress = nullptr;
    QWidget* m_timeline = nullptr;
    PlaybackBar* m_playbackBar = nullptr;
    TrimmerLowerPane* m_lowerPane = nullptr;
    QWidget* m_zoomEditorRow = nullptr;
    QWidget* m_zoomEditor = nullptr;
    std::optional<std::pair<bool, Uuid>> m_zoomEditorTarget; // (is segment, id)
    CameraSection* m_cameraSection = nullptr;
    QTimer* m_overlayTimer = nullptr;
    QPointer<QMessageBox> m_alert;
    std::deque<QPointer<QMessageBox>> m_waitingAlerts; // oldest first

    bool m_opened = false;
    bool m_closeConfirmed = false;
    bool m_tornDown = false;
    bool m_isPlaying = false;
    bool m_forceDarkMode = false;
    bool m_cameraTrackAvailable = false;
    bool m_awaitingMetadata = false;
    platform::Size m_videoNaturalSize { 16, 9 };
    std::vector<double> m_zoomEventTimes;
    double m_overlayScale = 1.0;
    QString m_errorMessage;
    std::optional<std::filesystem::path> m_exportedURL;
    TrimmerExportInputs m_baseline;
    QMetaObject::Connection m_endOfPlayback;
    QMetaObject::Connection m_itemConnection;
};

} // namespace qv::ui

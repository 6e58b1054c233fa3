#pragma once
// The trimmer's editing model, as far as its exports use it: the loaded movie, the camera movie
// of a recording package, the metadata and the zoom, cursor and background edits, the cut
// segments and the player's trim points, and the export state the window shows
// (`isExporting`, `exportProgress`). The exports themselves live in the export layer and act on
// this model; the model reaches a running export only through RunningExport, to stop it.
//
// Thread: main thread only (every member and signal).

// moc cannot parse the C++20 library headers these pull in; it needs none of them.
#ifndef Q_MOC_RUN
#include "editing/RunningExport.h"
#include "editing/VideoSegment.h"
#include "model/BackgroundSettings.h"
#include "model/CursorOverlaySettings.h"
#include "model/RecordingMetadata.h"
#include "model/ZoomKeyframe.h"
#include "model/ZoomSegment.h"
#include "platform/core/Geometry.h"
#endif

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

class VideoTrimmerViewModel : public QObject {
    Q_OBJECT
public:
    // A loaded movie: its file and what its header says.
    struct Asset {
        std::filesystem::path file;
        double duration = 0; // seconds
        std::optional<platform::Size> naturalSize; // of its first video track
    };
    // The player's current item: its length and the in and out points of the player's trimming
    // (none where unset).
    struct PlayerItem {
        double duration = 0;
        std::optional<double> reversePlaybackEndTime, forwardPlaybackEndTime;
    };

    explicit VideoTrimmerViewModel(QObject* parent = nullptr);
    ~VideoTrimmerViewModel() override;

    std::optional<Asset> asset;
    std::optional<std::filesystem::path> fileURL;
    std::optional<std::filesystem::path> cameraURL;
    std::optional<PlayerItem> playerItem;
    std::optional<RecordingMetadata> metadata;
    std::vector<ZoomKeyframe> zoomKeyframes;
    std::vector<ZoomSegment> zoomSegments;
    CursorOverlaySettings cursorOverlaySettings = CursorOverlaySettings::defaultSettings();
    BackgroundSettings backgroundSettings;
    bool backgroundEnabled = false;
    std::vector<VideoSegment> segments;

    bool isExporting() const { return m_isExporting; }
    void setIsExporting(bool value);
    double exportProgress() const { return m_exportProgress; }
    void setExportProgress(double value);

    // The export this model started last, while it may still run; the export layer sets it.
    void setRunningExport(std::shared_ptr<RunningExport> running)
    {
        m_runningExport = std::move(running);
    }
    const std::shared_ptr<RunningExport>& runningExport() const { return m_runningExport; }

    // Stops the running export (its partial file is removed and its completion receives one
    // cancellation error) and resets the export state: not exporting, progress 0.
    void cancelExport();

signals:
    void isExportingChanged(bool value);
    void exportProgressChanged(double value);

private:
    bool m_isExporting = false;
    double m_exportProgress = 0;
    std::shared_ptr<RunningExport> m_runningExport;
};

} // namespace qv

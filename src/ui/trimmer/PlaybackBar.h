#pragma once
// The playback card of the trimmer window. First line: Play/Pause, the playhead against the
// movie's length, and "Segment 1/N" (N the cut segments, at least 1). Second line: "Split" at
// the playhead, "Export Merged" (off while an export runs), "Add Zoom Segment" at the playhead
// (the new segment becomes the selected one), and "Delete Segment" or "Delete Keyframe" for the
// selection (a deleted segment's neighbour becomes the selection).
// Thread: main.

#include <QWidget>

class QEvent;
class QLabel;
class QPushButton;

namespace qv {
class VideoTrimmerViewModel;
}

namespace qv::ui {

class TrimmerSelection;

class PlaybackBar : public QWidget {
    Q_OBJECT
public:
    PlaybackBar(
        VideoTrimmerViewModel& model, TrimmerSelection& selection, QWidget* parent = nullptr);

    void setIsPlaying(bool playing);
    QString timeText() const;
    QString segmentText() const;

    void addZoomSegment();
    void deleteSelectedZoomSegment();
    void deleteSelectedZoomKeyframe();

signals:
    void playToggled();
    void mergedExportRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshTools();
    void refreshSegments();
    void showTime(double seconds);

    VideoTrimmerViewModel& m_model;
    TrimmerSelection& m_selection;
    QPushButton* m_play;
    QLabel* m_time;
    QLabel* m_segments;
    QPushButton* m_split;
    QPushButton* m_exportMerged;
    QPushButton* m_addZoom;
    QPushButton* m_deleteSegment;
    QPushButton* m_deleteKeyframe;
};

} // namespace qv::ui

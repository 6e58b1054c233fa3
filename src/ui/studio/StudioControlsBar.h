#pragma once
// The studio editor's row of commands: play/pause, Split (at the model's current time), the
// time readout ("1:05 / 3:20", shown while the movie's duration is known) and Export, which
// asks for a QuickTime movie to write ("Exported Video.mov") and starts the model's export.
// Play/pause, Split and Export are off without a player; Export also while an export runs.
// Thread: main.

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace qv::ui {

class StudioEditorViewModel;

class StudioControlsBar : public QWidget {
    Q_OBJECT
public:
    explicit StudioControlsBar(StudioEditorViewModel& model, QWidget* parent = nullptr);

    // The save dialog, opened by Export; it starts the export when the user accepts a file.
    void showSaveDialog();

private:
    void refresh();

    StudioEditorViewModel& m_model;
    QToolButton* m_playPause;
    QToolButton* m_split;
    QLabel* m_time;
    QPushButton* m_export;
};

} // namespace qv::ui

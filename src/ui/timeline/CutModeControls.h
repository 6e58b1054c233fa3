#pragma once
// Cut mode's panel: "Cut at Current Time", the segment counts, the list of segment rows (up to
// 150 points, then scrolling), what an export will write, and the buttons that export each kept
// segment to a file of its own and cancel. A successful export closes the trimmer window it
// belongs to half a second later; a failure shows in that window (its error message and its
// "Export Failed" alert with the error's text) and leaves everything as it was, the segment
// files already written included. "Cancel" closes that window. Either reaches only the window
// given here, and nothing once it has gone.
// Thread: main.

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qv {
class VideoTrimmerViewModel;
}

namespace qv::ui {

class CutModeControls : public QWidget {
public:
    CutModeControls(
        VideoTrimmerViewModel& model, QWidget* trimmerWindow, QWidget* parent = nullptr);

    void exportSegments();
    // "s" unless exactly one.
    static QString plural(long long count, const QString& word);

    QLabel* countLabel() const { return m_count; }
    QLabel* activeLabel() const { return m_active; }
    QLabel* summaryLabel() const { return m_summary; }
    QPushButton* exportButton() const { return m_export; }
    QScrollArea* list() const { return m_list; }

private:
    void refresh();
    void closeTrimmerWindow();

    VideoTrimmerViewModel& m_model;
    QPointer<QWidget> m_window;
    QLabel* m_count;
    QLabel* m_active;
    QWidget* m_summaryLine;
    QLabel* m_summary;
    QScrollArea* m_list;
    QWidget* m_rows;
    QVBoxLayout* m_rowLayout;
    QPushButton* m_export;
};

} // namespace qv::ui

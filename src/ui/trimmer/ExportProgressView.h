#pragma once
// The card over the preview while an export runs: a 200-point progress bar, "Exporting: N%"
// (N the progress times 100, truncated; 0 for a value that is no finite number) and "Cancel",
// which cancels the model's export. Follows the model's progress by itself.
// Thread: main.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace qv {
class VideoTrimmerViewModel;
}

namespace qv::ui {

class ExportProgressView : public QWidget {
public:
    ExportProgressView(VideoTrimmerViewModel& model, QWidget* parent = nullptr);

    static QString progressText(double progress);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    VideoTrimmerViewModel& m_model;
    QProgressBar* m_bar;
    QLabel* m_label;
};

} // namespace qv::ui

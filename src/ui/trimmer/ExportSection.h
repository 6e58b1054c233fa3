#pragma once
// The inspector's export column: "Export" (off while any export of the model runs), and below it
// a button that shows the recording in the file manager and one that closes the window.
// Thread: main.

#include <QWidget>

class QPushButton;

namespace qv {
class VideoTrimmerViewModel;
}

namespace qv::ui {

class ExportSection : public QWidget {
    Q_OBJECT
public:
    explicit ExportSection(VideoTrimmerViewModel& model, QWidget* parent = nullptr);

signals:
    void exportRequested();
    void revealRequested();
    void closeRequested();

private:
    QPushButton* m_export;
};

} // namespace qv::ui

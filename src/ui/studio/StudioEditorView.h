#pragma once
// The studio editor window's content for one recording package: a header with the package's
// name and a close button (Ctrl+W), the black player area (loading, the movie, an error, or
// "No video loaded"), the segment bar while the movie's duration is known, the controls row
// and, while an export runs, the export panel. It owns its model; when first shown it finds
// the package's screen movie ".screen.mov" (it must lie inside the package, else it counts as
// missing: "Video file not found") and hands it to the model.
//
// An export that fails shows "Export Failed" with its reason in an alert on this window.
//
// Closing: the close button or Ctrl+W logs, destroys the model at once and closes this view's
// own window a tenth of a second later; the window's closing (by any means) calls
// windowClosed(), which destroys the model too.
// Thread: main.

#include <QPointer>
#include <QWidget>

#include <filesystem>

class QLabel;
class QMessageBox;
class QStackedLayout;
class QToolButton;

namespace qv::platform {
class PlayerView;
}

namespace qv::ui {

class StudioEditorViewModel;
class StudioExportPanel;
class TimelineView;

class StudioEditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCloseDelayMs = 100;

    explicit StudioEditorView(std::filesystem::path packageURL, QWidget* parent = nullptr);
    ~StudioEditorView() override;

    StudioEditorViewModel& model() const { return *m_model; }
    const std::filesystem::path& packageURL() const { return m_packageURL; }
    bool isClosing() const { return m_isClosing; }

    // The window has closed: the view is gone for the user.
    void windowClosed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadPackage();
    void closeEditor();
    void cleanup();
    void refresh();
    void showExportFailed(const QString& reason);

    std::filesystem::path m_packageURL;
    StudioEditorViewModel* m_model;
    platform::PlayerView* m_playerView;
    bool m_isClosing = false;
    bool m_appeared = false;

    QToolButton* m_closeButton = nullptr;
    QStackedLayout* m_playerArea = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_video = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_timelineRow = nullptr;
    StudioExportPanel* m_exportPanel = nullptr;
    QPointer<QMessageBox> m_exportAlert;
};

} // namespace qv::ui

#pragma once
// The studio editor's windows as the coordinator opens them: an ordinary window titled as
// asked, 1000 by 700 (at least 800 by 600), centred and in front, holding a StudioEditorView on
// the package. When the window closes, by its own control, Ctrl+W or the close button, the view
// releases its model and the coordinator hears it; the window then deletes itself later, so
// the coordinator dropping its handle never deletes it.
// Thread: main.

#include "recording/StudioEditorWindows.h"

#include <QWidget>

namespace qv::ui {

class StudioEditorView;

class StudioEditorWindow : public QWidget {
    Q_OBJECT
public:
    StudioEditorWindow(const std::filesystem::path& packageURL, const QString& title,
        std::function<void()> willClose);

    StudioEditorView& view() const { return *m_view; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    StudioEditorView* m_view;
    std::function<void()> m_willClose;
};

class StudioEditorWindowSet : public StudioEditorWindows {
public:
    std::shared_ptr<Window> open(const std::filesystem::path& packageURL, const std::string& title,
        std::function<void(Window*)> willClose) override;

    // The window behind a handle that open() gave; none once it has closed.
    static StudioEditorWindow* windowOf(const Window* handle);
};

} // namespace qv::ui

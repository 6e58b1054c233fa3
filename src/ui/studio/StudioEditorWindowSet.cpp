/*
 * Opens editor windows and tells the coordinator when one closes. open() ties a handle, a window
 * and a callback together; closeEvent() has the view release its model, then runs the callback
 * with the handle's address as key.
 */
#include "ui/studio/StudioEditorWindowSet.h"

#include "ui/studio/StudioEditorView.h"
#include "ui/style/ScreenPlacement.h"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// The coordinator's handle: it watches the window, it does not own it.
struct Handle : StudioEditorWindows::Window {
    // Becomes null by itself when the window is deleted, so a handle kept longer does not dangle.
    QPointer<StudioEditorWindow> window;
};

} // namespace

StudioEditorWindow::StudioEditorWindow(
    const std::filesystem::path& packageURL, const QString& title, std::function<void()> willClose)
    : m_view(new StudioEditorView(packageURL, this))
    , m_willClose(std::move(willClose))
{
    setObjectName(QStringLiteral("studioEditorWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setMinimumSize(800, 600);
    resize(1000, 700);
}

void StudioEditorWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // A refused close leaves the window open, so neither the view nor the coordinator may hear of
    // it.
    if (!event->isAccepted())
        return;
    m_view->windowClosed();
    if (auto willClose = std::move(m_willClose))
        willClose();
}

std::shared_ptr<StudioEditorWindows::Window> StudioEditorWindowSet::open(
    const std::filesystem::path& packageURL, const std::string& title,
    std::function<void(Window*)> willClose)
{
    auto handle = std::make_shared<Handle>();
    // The callback holds a plain pointer, used to identify the handle, so the window does not keep
    // the handle alive.
    Window* key = handle.get();
    auto* window = new StudioEditorWindow(
        packageURL, QString::fromStdString(title), [willClose = std::move(willClose), key] {
            if (willClose)
                willClose(key);
        });
    handle->window = window;
    ScreenPlacement::centreOn(*window);
    ScreenPlacement::keepOnScreen(*window);
    window->show();
    window->raise();
    window->activateWindow();
    return handle;
}

StudioEditorWindow* StudioEditorWindowSet::windowOf(const Window* handle)
{
    // A null handle, or one of another type, fails the cast and gives no window.
    const auto* held = dynamic_cast<const Handle*>(handle);
    return held ? held->window.data() : nullptr;
}

} // namespace qv::ui

#include "ui/style/FloatingWindow.h"

#include "platform/x11/WindowStateHints.h"
#include "platform/x11/X11Connection.h"
#include "ui/style/StyleLogging.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace qv::ui::FloatingWindow {
namespace {

// Gives an unmanaged window the keyboard when it is pressed anywhere, its controls included:
// they see the press through the window's QWindow first.
class FocusOnPress : public QObject {
public:
    explicit FocusOnPress(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::Show) {
            // The window's QWindow exists once it shows; installed again, a filter moves.
            if (QWindow* handle = m_window.windowHandle())
                handle->installEventFilter(this);
        } else if (watched != &m_window && event->type() == QEvent::MouseButtonPress) {
            // Whatever the toolkit believes: it learns late that the focus went elsewhere.
            m_window.activateWindow();
        }
        return false;
    }

private:
    QWidget& m_window;
};

// Asks for every workspace each time the window shows: its Show comes before the window is
// mapped, so the hints are in place when the manager takes it on.
class EveryWorkspace : public QObject {
public:
    explicit EveryWorkspace(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::Show
            && QGuiApplication::platformName() == QLatin1String("xcb")) {
            try {
                platform::X11Connection connection;
                platform::setWindowOnAllWorkspaces(
                    connection, static_cast<uint32_t>(m_window.winId()));
            } catch (const std::exception& error) {
                qCWarning(lcStyle())
                    << m_window.windowTitle() << "may stay on one workspace:" << error.what();
            }
        }
        return false;
    }

private:
    QWidget& m_window;
};

} // namespace

void keepAboveEverything(QWidget& window, bool takesKeys)
{
    window.setWindowFlag(Qt::X11BypassWindowManagerHint);
    if (takesKeys)
        new FocusOnPress(window);
}

void showOnEveryWorkspace(QWidget& window)
{
    new EveryWorkspace(window);
}

} // namespace qv::ui::FloatingWindow

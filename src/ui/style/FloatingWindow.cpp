#include "ui/style/FloatingWindow.h"

#include "platform/x11/WindowStacking.h"
#include "platform/x11/WindowStateHints.h"
#include "platform/x11/X11Connection.h"
#include "ui/style/StyleLogging.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace qv::ui::FloatingWindow {
namespace {

// Marks the windows that keepAboveEverything set up.
constexpr const char* kAboveEverything = "qvKeptAboveEverything";

// Gives an unmanaged window the keyboard when it is pressed anywhere, its controls included:
// they see the press through the window's QWindow first; one that `activatesOnShow` gets it as
// it shows too, as a manager gives it to a new window.
class FocusOnPress : public QObject {
public:
    FocusOnPress(QWidget& window, bool activatesOnShow)
        : QObject(&window)
        , m_window(window)
        , m_activatesOnShow(activatesOnShow)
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
            // Qt hands the focus over once the server has mapped the window.
            if (m_activatesOnShow)
                m_window.activateWindow();
        } else if (watched != &m_window && event->type() == QEvent::MouseButtonPress) {
            // Whatever the toolkit believes: it learns late that the focus went elsewhere.
            m_window.activateWindow();
        }
        return false;
    }

private:
    QWidget& m_window;
    bool m_activatesOnShow;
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

// Keeps a window that stays on top beneath the ordinary windows of ours on screen: it stops
// staying on top (the window manager's "above" layer would keep it over them) and is stacked
// beneath the lowest of them, each time one of them or the window itself shows or hides.
class BeneathOrdinaryWindows : public QObject {
public:
    explicit BeneathOrdinaryWindows(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool shownOrHidden = (type == QEvent::Show || type == QEvent::Hide)
            && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow();
        // And once the server shows it: a window manager that takes it on after the first
        // request stacks it by its own rule.
        const bool exposed = type == QEvent::Expose && watched == m_window.windowHandle();
        if ((shownOrHidden || exposed) && !m_pending) {
            // Once the window's own show or hide has reached the server.
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                restack();
            });
        }
        return false;
    }

private:
    void restack()
    {
        QWindow* handle = m_window.windowHandle();
        if (!m_window.isVisible() || !handle)
            return;
        std::vector<uint32_t> ordinary;
        for (const QWidget* other : QApplication::topLevelWidgets())
            if (other != &m_window && isOrdinaryWindowShown(*other))
                ordinary.push_back(static_cast<uint32_t>(other->winId()));
        const bool onTop = ordinary.empty();
        const bool change = handle->flags().testFlag(Qt::WindowStaysOnTopHint) != onTop;
        // The toolkit asks the window manager to change the state of a mapped window.
        if (change)
            handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
        const auto id = static_cast<uint32_t>(m_window.winId());
        if (onTop) {
            if (change)
                m_window.raise();
        } else if (const uint32_t lowest = platform::lowestWindow(ordinary)) {
            platform::stackWindowBelow(id, lowest);
        }
    }

    QWidget& m_window;
    bool m_pending = false;
};

} // namespace

bool isOrdinaryWindowShown(const QWidget& window)
{
    const Qt::WindowType type = window.windowType();
    return window.isWindow() && window.isVisible() && (type == Qt::Window || type == Qt::Dialog)
        && !window.windowFlags().testFlag(Qt::FramelessWindowHint)
        && !window.testAttribute(Qt::WA_DontShowOnScreen);
}

bool isAboveEverythingShown(const QWidget& window)
{
    return window.isWindow() && window.isVisible() && window.property(kAboveEverything).toBool();
}

void keepBeneathOrdinaryWindows(QWidget& window)
{
    new BeneathOrdinaryWindows(window);
}

void keepAboveEverything(QWidget& window, bool takesKeys)
{
    window.setWindowFlag(Qt::X11BypassWindowManagerHint);
    window.setProperty(kAboveEverything, true);
    if (takesKeys)
        new FocusOnPress(window, false);
}

void keepAboveFloatingWindows(QWidget& window)
{
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != &window && other->isVisible() && other->property(kAboveEverything).toBool()) {
            window.setWindowFlag(Qt::X11BypassWindowManagerHint);
            window.setProperty(kAboveEverything, true);
            new FocusOnPress(window, true);
            return;
        }
}

void showOnEveryWorkspace(QWidget& window)
{
    new EveryWorkspace(window);
}

} // namespace qv::ui::FloatingWindow

#include "ui/settings/TaskbarPresence.h"

#include "platform/x11/WindowStateHints.h"
#include "platform/x11/X11Connection.h"
#include "ui/settings/SettingsLogging.h"
#include "ui/style/ApplicationEventType.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace qv::ui {

TaskbarPresence::TaskbarPresence()
    : QObject(qApp)
{
    qApp->installEventFilter(this);
}

TaskbarPresence::~TaskbarPresence() = default;

TaskbarPresence& TaskbarPresence::instance()
{
    static QPointer<TaskbarPresence> shared;
    if (!shared)
        shared = new TaskbarPresence;
    return *shared;
}

void TaskbarPresence::apply(bool showOnTaskbar)
{
    TaskbarPresence& presence = instance();
    presence.m_show = showOnTaskbar;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->testAttribute(Qt::WA_WState_Created))
            presence.mark(window);
}

bool TaskbarPresence::showsOnTaskbar()
{
    return instance().m_show;
}

bool TaskbarPresence::eventFilter(QObject* watched, QEvent* event)
{
    // A window's Show comes before the window manager is asked to map it, so the hint is in
    // place when the manager takes the window on.
    if (ApplicationEventType::of(*event) == QEvent::Show && !m_show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow())
            mark(widget);
    }
    return false;
}

void TaskbarPresence::mark(QWidget* window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return; // no X window (offscreen)
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip)
        return; // menus and tips never show in a taskbar
    try {
        if (!m_connection)
            m_connection = std::make_unique<platform::X11Connection>();
        platform::setWindowStateHint(*m_connection, static_cast<uint32_t>(window->winId()),
            platform::WindowStateHint::skipTaskbar, !m_show);
    } catch (const std::exception& error) {
        qCWarning(lcSettings) << "Could not change the taskbar hint:" << error.what();
        m_connection.reset();
    }
}

} // namespace qv::ui

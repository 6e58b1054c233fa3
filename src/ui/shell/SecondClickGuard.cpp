/*
 * Filters the whole application's mouse presses and releases, remembering the time and place of
 * the last press let through. guard() keeps that press as the reference for one window.
 * eventFilter() then measures the window's presses against it and swallows those that are too
 * close.
 */
#include "ui/shell/SecondClickGuard.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWindow>

namespace qv::ui {

SecondClickGuard::SecondClickGuard(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

SecondClickGuard::~SecondClickGuard()
{
    // qApp is null once the application object is gone, and with it the filter list.
    if (qApp)
        qApp->removeEventFilter(this);
}

void SecondClickGuard::guard(QWidget* window)
{
    m_window = m_seenPress ? window : nullptr;
    m_guardedPress = m_lastPress;
    m_guardedPlace = m_lastPlace;
    m_droppingRelease = false;
}

bool SecondClickGuard::eventFilter(QObject* watched, QEvent* event)
{
    // Presses and releases reach a window's QWindow before its widgets: dropped there, no
    // widget sees them.
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
            && type != QEvent::MouseButtonRelease)
        || !qobject_cast<QWindow*>(watched))
        return false;
    const bool guarded = m_window && watched == m_window->windowHandle();
    if (type == QEvent::MouseButtonRelease) {
        const bool drop = guarded && m_droppingRelease;
        m_droppingRelease = false;
        return drop;
    }
    const auto* press = static_cast<QMouseEvent*>(event);
    const unsigned long time = press->timestamp();
    const QPoint at = press->globalPosition().toPoint();
    if (guarded) {
        const auto interval = static_cast<unsigned long>(QApplication::doubleClickInterval());
        const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
        // A dropped press leaves the reference as it was, so a third click is still measured from
        // the press before the window came: with an interval of 400 ms, a press 250 ms after it is
        // dropped and one at 450 ms gets through.
        if (time - m_guardedPress <= interval
            && (at - m_guardedPlace).manhattanLength() <= distance) {
            m_droppingRelease = true;
            return true;
        }
        m_window = nullptr;
    }
    m_lastPress = time;
    m_lastPlace = at;
    m_seenPress = true;
    return false;
}

} // namespace qv::ui

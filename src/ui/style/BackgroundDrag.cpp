#include "ui/style/BackgroundDrag.h"

#include "platform/x11/PointerPosition.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace qv::ui {

BackgroundDrag::BackgroundDrag(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    window->installEventFilter(this);
}

bool BackgroundDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    // The second press of a double-click comes as a double-click: a drag may start there too.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        m_press = press->globalPosition().toPoint();
        m_offset.reset();
        return true;
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (!(move->buttons() & Qt::LeftButton))
            return false;
        const QPoint at = move->globalPosition().toPoint();
        if (m_press && !m_offset) {
            if ((at - *m_press).manhattanLength() < QApplication::startDragDistance())
                return true;
            // A window manager that held the pointer for its own press binding hands the press
            // on late, and the toolkit may then tell of a move with the button held after the
            // button went up (a quick tap, then the pointer moved on): the server says whether
            // it is still down. A move begun for a button already up would follow the pointer
            // until the next click.
            if (!platform::leftButtonHeldUnderWindowManager().value_or(true)) {
                m_press.reset();
                return true;
            }
            // A window the manager leaves alone (override-redirect) is never moved by it either.
            QWindow* handle = m_window->windowHandle();
            if (handle && !(handle->flags() & Qt::BypassWindowManagerHint)
                && handle->startSystemMove()) {
                m_press.reset();
                return true;
            }
            m_offset = *m_press - m_window->frameGeometry().topLeft();
        }
        if (!m_offset)
            return false;
        m_window->move(at - *m_offset);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_press.reset();
        m_offset.reset();
        return false;
    default:
        return false;
    }
}

} // namespace qv::ui

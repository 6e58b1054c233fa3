#include "ui/style/BackgroundDrag.h"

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
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        m_offset.reset();
        // A window the manager leaves alone (override-redirect) is never moved by it either.
        QWindow* handle = m_window->windowHandle();
        if (!handle || (handle->flags() & Qt::BypassWindowManagerHint)
            || !handle->startSystemMove())
            m_offset = press->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        if (!m_offset || !(move->buttons() & Qt::LeftButton))
            return false;
        m_window->move(move->globalPosition().toPoint() - *m_offset);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_offset.reset();
        return false;
    default:
        return false;
    }
}

} // namespace qv::ui

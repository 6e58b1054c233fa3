/*
 * Looks up the host window only when a zero-length timer fires, so the callback gets the window as
 * it is after the current construction, reparenting or show has finished.
 */
#include "ui/shell/ModeSelectionWindowAccessor.h"

#include <QEvent>
#include <QTimer>

namespace qv::ui {

ModeSelectionWindowAccessor::ModeSelectionWindowAccessor(Callback callback, QWidget* parent)
    : QWidget(parent)
    , m_callback(std::move(callback))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    scheduleReport();
}

bool ModeSelectionWindowAccessor::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        scheduleReport();
    return QWidget::event(event);
}

void ModeSelectionWindowAccessor::scheduleReport()
{
    // The accessor is the timer's context object, so a report still pending when it is destroyed
    // is dropped.
    QTimer::singleShot(
        0, this, [this] { m_callback(parentWidget() ? parentWidget()->window() : nullptr); });
}

} // namespace qv::ui

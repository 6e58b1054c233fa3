#include "ui/style/FocusedWheel.h"

#include <QEvent>
#include <QWidget>

namespace qv::ui {

void FocusedWheel::install(QWidget& control)
{
    control.installEventFilter(new FocusedWheel(&control));
}

bool FocusedWheel::eventFilter(QObject* watched, QEvent* event)
{
    // Left unaccepted, the wheel goes on to the widgets around the control: the pane scrolls.
    if (event->type() == QEvent::Wheel && watched->isWidgetType()
        && !static_cast<QWidget*>(watched)->hasFocus()) {
        event->ignore();
        return true;
    }
    return false;
}

} // namespace qv::ui

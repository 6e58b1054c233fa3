#pragma once
// The wheel rule of the windows whose controls lie in a scrolling pane (the settings' tabs, the
// trimmer's lower pane): a wheel turned over a control (a slider, a picker, a stepper) that does
// not have keyboard focus goes on to what holds it and changes nothing, so a long pane scrolls
// past its controls. A control the user has taken (a click, Tab) follows the wheel.
// Thread: main.

#include <QObject>

class QWidget;

namespace qv::ui {

class FocusedWheel : public QObject {
public:
    // Applies the rule to `control` for as long as it lives.
    static void install(QWidget& control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace qv::ui

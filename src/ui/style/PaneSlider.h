#pragma once
// A horizontal slider of a scrolling pane (the trimmer's cards and zoom inspectors): the wheel
// moves it only while it has keyboard focus, otherwise the pane scrolls (FocusedWheel), and a
// ring in the highlight colour round its handle shows that focus, however it came (a click as
// well as Tab; the style marks only a focus taken by the keyboard, and faintly).
// Thread: main.

#include <QSlider>

namespace qv::ui {

class PaneSlider : public QSlider {
public:
    explicit PaneSlider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv::ui

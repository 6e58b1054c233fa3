#pragma once
// Keeps every top-level window of the application out of screen captures from the moment its X
// window is made, before it first shows: the bar (made anew by a second launch), the camera
// head, alerts, Settings, the pickers, menus. The live overlays (pointer, magnifier, ripples)
// are what a recording shows of ours, and opt out before their window is made. Where such a
// window moves, changes size or hides, the place it leaves is told to the captures, which leave
// it out a moment longer (a compositing manager shows the window there until it repaints).
// Thread: main.

#include <QObject>

class QWidget;

namespace qv::ui {

class CaptureExclusion : public QObject {
public:
    // Watches every window of the application from now on; once per process is enough, again
    // does nothing.
    static void install();
    // `window` shows in captures; call before its X window is made.
    static void showInCaptures(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace qv::ui

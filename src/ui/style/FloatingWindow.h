#pragma once
// Where the recorder's floating windows sit on a desktop run by a window manager, which stacks
// its managed windows below a window it does not manage (on a bare X server this does not
// apply):
// - keepAboveEverything: a window the manager leaves alone (override-redirect), as the recording
//   panel and the area selection's windows are: above every window the manager stacks,
//   full-screen ones included, on every workspace, and ordered among our own by the order they
//   are raised. No manager moves it (BackgroundDrag moves it by hand) nor focuses it: one that
//   takes keys is given the focus by a press on it, as a manager gives it on a click.
// Set up before the window first shows. Thread: main.

class QWidget;

namespace qv::ui::FloatingWindow {

void keepAboveEverything(QWidget& window, bool takesKeys);

} // namespace qv::ui::FloatingWindow

#pragma once
// Where the recorder's floating windows sit on a desktop run by a window manager, which stacks
// full-screen windows above its "above" layer and shows a window on the workspace it was
// opened on alone (on a bare X server neither applies):
// - keepAboveEverything: a window the manager leaves alone (override-redirect), as the recording
//   panel and the area selection's windows are: above every window the manager stacks,
//   full-screen ones included, on every workspace, and ordered among our own by the order they
//   are raised. No manager moves it (BackgroundDrag moves it by hand) nor focuses it: one that
//   takes keys is given the focus by a press on it, as a manager gives it on a click.
// - showOnEveryWorkspace: a managed window (the camera head, a preview card) asks for every
//   workspace each time it shows, before the manager takes it on, since a manager forgets that
//   of a window it let go when it was hidden.
// - keepAboveFloatingWindows: a window that opens while one of the first kind is on screen (an
//   alert raised from the area selection or during a recording) would lie beneath it under a
//   manager, which stacks what it manages below such windows: it becomes one of them too, and
//   takes the keyboard when it shows.
// - keepBeneathOrdinaryWindows: a floating window kept above others (the camera head) lies
//   beneath every ordinary window of ours while one is up (an alert, Settings, the trimmer), so
//   that none of their text or picture is hidden, and above others again once they are gone.
// Each is set up before the window shows. Thread: main.

class QWidget;

namespace qv::ui::FloatingWindow {

void keepAboveEverything(QWidget& window, bool takesKeys);
void showOnEveryWorkspace(QWidget& window);
void keepAboveFloatingWindows(QWidget& window);
void keepBeneathOrdinaryWindows(QWidget& window);
// A window of ours the user works in, on screen: a decorated window (the trimmer, Settings, an
// editor) or a dialog (an alert); not the bar, a panel, a picker or an overlay.
bool isOrdinaryWindowShown(const QWidget& window);
// A window of the first kind above (the recording panel, the area selection's), on screen.
bool isAboveEverythingShown(const QWidget& window);

} // namespace qv::ui::FloatingWindow

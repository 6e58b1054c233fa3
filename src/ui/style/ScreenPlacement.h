#pragma once
// Where the windows the application places go: wholly on the screen that holds them. A window's
// frame (under a window manager, with the decorations the manager draws around it once it has
// drawn them) lies within that screen's available area: moved in from any edge it crosses and,
// where it is larger than the area, made smaller, its minimum size lowered to the area's. The
// screen is the one holding most of the frame, else (a frame on no screen) the one nearest to its
// centre. Top-left screen coordinates of the toolkit. Thread: main.

#include <QRect>

class QScreen;
class QWidget;

namespace qv::ui::ScreenPlacement {

// `frame` moved the least that puts it within `area`, its size kept; a side longer than the
// area's starts at the area's start.
QRect within(const QRect& frame, const QRect& area);
// The available area of the screen that holds `frame`; empty without screens.
QRect availableAreaFor(const QRect& frame);
// The screen under the pointer, else the primary one: where a window opened from a click goes.
QScreen* screenUnderPointer();

// Gives `window` the minimum size `wanted`, bounded by the room that the available area of its
// screen leaves it with its decorations: on a small or scaled screen (720 points high at 1.5)
// a window may not ask for more than its screen holds.
void setMinimumSizeWithin(QWidget& window, const QSize& wanted);
// Puts `window`'s frame in the middle of `screen`'s available area (the primary screen's when
// none is given).
void centreOn(QWidget& window, const QScreen* screen = nullptr);
// Moves `window`'s frame, as it stands, onto its screen.
void fit(QWidget& window);
// Keeps `window` on its screen as the application places it: now, each time it shows, and once
// a window manager has framed it (the frame grew by the decorations). Where the user moves it
// later is theirs.
void keepOnScreen(QWidget& window);

} // namespace qv::ui::ScreenPlacement

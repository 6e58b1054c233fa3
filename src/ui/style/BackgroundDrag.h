#pragma once
// Makes a frameless window movable by its background: a left-button drag that no control takes
// (it reaches the window itself) moves the window. The move starts once the pointer has gone
// the desktop's drag distance with the button held (as the server has it then, whatever order
// the toolkit's events came in), never at the press: a window manager's move
// begun at a press whose release came with it (a touchpad tap) missed that release and went on
// following the pointer. The window manager moves it where it offers that; without one (a bare
// X server), or for a window it leaves alone, the window follows the pointer by hand.
// Owned by the window it is installed on. Thread: main.

#include <QObject>
#include <QPoint>

#include <optional>

class QWidget;

namespace qv::ui {

class BackgroundDrag : public QObject {
    Q_OBJECT
public:
    // Installs itself on `window` (a top-level widget), whose child it becomes.
    explicit BackgroundDrag(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::optional<QPoint> m_press; // where the button went down, until a move starts
    std::optional<QPoint> m_offset; // pointer minus the window's frame origin, by hand only
};

} // namespace qv::ui

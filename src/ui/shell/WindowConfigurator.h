#pragma once
// Turns the window that hosts the main window's bar into a borderless, transparent window
// sized to its content (at least 480 by 56), movable by its background and centred on its
// screen, once: a window that is already borderless is left as it is. Without a compositing
// manager on the X server, transparent parts would show black, so the window is cut to the
// bar's shape instead.
// Thread: main.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace qv::ui {

class WindowConfigurator {
public:
    static constexpr QSize kMinimumContentSize { 480, 56 };

    // Does nothing for no window or a borderless one.
    static void configureWindow(QWidget* window);
    // Each side of `fitting` raised to its minimum on its own.
    static QSize contentSize(QSize fitting);
    // Cuts `window` to `shape`'s rounded rectangle where nothing composites the desktop.
    static void maskWithoutCompositor(QWidget* window, const QWidget* shape, double radius);
    // Where a window with frame `window` goes so that it leaves `avoid` (the floating panel)
    // uncovered: where it is when they do not meet, else just below `avoid` or, when that runs
    // off `screen`, just above it. Only the height changes, so the bar stays under the eye.
    static QPoint clearOf(const QRect& window, const QRect& avoid, const QRect& screen);
};

} // namespace qv::ui

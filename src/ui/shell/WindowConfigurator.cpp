/*
 * Sets up a window's frame, size and place, cuts its outline where the desktop is not composited,
 * and works out positions. No state is kept here: configureWindow() reads the frameless flag on
 * the window itself as the sign that it has run, and clearOf() is plain geometry that leaves the
 * move to its caller.
 */
#include "ui/shell/WindowConfigurator.h"

#include "platform/x11/Compositing.h"
#include "ui/style/BackgroundDrag.h"
#include "ui/style/ScreenPlacement.h"
#include "ui/style/WindowShadow.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWidget>

namespace qv::ui {

QSize WindowConfigurator::contentSize(QSize fitting)
{
    return fitting.expandedTo(kMinimumContentSize);
}

void WindowConfigurator::configureWindow(QWidget* window)
{
    if (!window || window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return;
    // Changing the flags hides a window that is already visible, so it has to be shown afterwards.
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    // Its rounded corners are clear: a compositor's shadow would box them in.
    WindowShadow::refuseCompositorShadow(*window);
    new BackgroundDrag(window);
    window->resize(contentSize(window->sizeHint()));
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        window->move(screen->availableGeometry().center() - window->rect().center());
    // Shown again where the user dragged it, it comes back whole onto its screen.
    ScreenPlacement::keepOnScreen(*window);
}

void WindowConfigurator::maskWithoutCompositor(QWidget* window, const QWidget* shape, double radius)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        || platform::hasCompositingManager())
        return;
    // The shape's place and size are read once, so it must be laid out by now, and a later resize
    // needs another call.
    QPainterPath path;
    const QRect area(shape->mapTo(window, QPoint(0, 0)), shape->size());
    path.addRoundedRect(QRectF(area), radius, radius);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QPoint WindowConfigurator::clearOf(const QRect& window, const QRect& avoid, const QRect& screen)
{
    constexpr int kGap = 12;
    if (!window.intersects(avoid))
        return window.topLeft();
    // QRect::bottom() is the last row inside, hence the + 1: a panel with top 100 and height 56
    // has bottom 155, so `below` is 168, and `above` for a window 56 high is 32.
    const int below = avoid.bottom() + 1 + kGap;
    const int above = avoid.top() - kGap - window.height();
    const bool fitsBelow = below + window.height() <= screen.bottom() + 1;
    const bool fitsAbove = above >= screen.top();
    // With room on neither side, below wins.
    return QPoint(window.x(), fitsBelow || !fitsAbove ? below : above);
}

} // namespace qv::ui

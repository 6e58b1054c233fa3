#include "ui/shell/WindowConfigurator.h"

#include "platform/x11/Compositing.h"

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
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->resize(contentSize(window->sizeHint()));
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        window->move(screen->availableGeometry().center() - window->rect().center());
}

void WindowConfigurator::maskWithoutCompositor(QWidget* window, const QWidget* shape, double radius)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        || platform::hasCompositingManager())
        return;
    QPainterPath path;
    const QRect area(shape->mapTo(window, QPoint(0, 0)), shape->size());
    path.addRoundedRect(QRectF(area), radius, radius);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace qv::ui

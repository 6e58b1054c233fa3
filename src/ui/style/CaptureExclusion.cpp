#include "ui/style/CaptureExclusion.h"

#include "platform/x11/KeptOutWindows.h"
#include "ui/style/DevicePixels.h"

#include <QApplication>
#include <QEvent>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>

namespace qv::ui {
namespace {

constexpr const char* kShownInCaptures = "qvShownInCaptures";
constexpr const char* kPlaceShown = "qvPlaceShown";

// Keeps where a window of ours shows, in the screen's pixels, and tells the captures where it
// showed until now when it moves, changes size or hides: a compositing manager goes on showing
// it there until its next repaint, and a capture reading the screen meanwhile would hold it
// (the recording panel, which narrows as a recording starts, in its first picture).
void notePlace(QWidget& window, bool shows)
{
    const QRect was = window.property(kPlaceShown).toRect();
    const QRect now = shows ? DevicePixels::toPixels(QRectF(window.frameGeometry())) : QRect();
    if (now == was)
        return;
    if (!was.isEmpty())
        platform::KeptOutWindows::noteLeft(
            platform::Rect(was.x(), was.y(), was.width(), was.height()));
    window.setProperty(kPlaceShown, now);
}

} // namespace

void CaptureExclusion::install()
{
    static CaptureExclusion* installed = nullptr;
    if (installed || !qApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    installed = new CaptureExclusion(qApp);
    qApp->installEventFilter(installed);
}

void CaptureExclusion::showInCaptures(QWidget& window)
{
    window.setProperty(kShownInCaptures, true);
}

bool CaptureExclusion::eventFilter(QObject* watched, QEvent* event)
{
    // A widget's X window is made: marked before anything can show it.
    if (event->type() == QEvent::WinIdChange && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (const auto id = static_cast<uint32_t>(widget->internalWinId());
            id != 0 && widget->isWindow() && !widget->property(kShownInCaptures).toBool())
            platform::KeptOutWindows::markToolkitWindow(id);
    } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize
                   || event->type() == QEvent::Show || event->type() == QEvent::Hide)
        && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->internalWinId() != 0
            && !widget->property(kShownInCaptures).toBool())
            notePlace(*widget, event->type() != QEvent::Hide && widget->isVisible());
    } else if (event->type() == QEvent::PlatformSurface && watched->isWindowType()
        && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
            == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        // Its id may serve another window later.
        platform::KeptOutWindows::remove(
            static_cast<uint32_t>(static_cast<QWindow*>(watched)->winId()));
    }
    return false;
}

} // namespace qv::ui

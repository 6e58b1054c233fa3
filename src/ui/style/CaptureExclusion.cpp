#include "ui/style/CaptureExclusion.h"

#include "platform/x11/KeptOutWindows.h"

#include <QApplication>
#include <QEvent>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>

namespace qv::ui {
namespace {

constexpr const char* kShownInCaptures = "qvShownInCaptures";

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

#include "ui/shell/AppDelegate.h"

#include "platform/core/Console.h"
#include "services/ScreenRecordingPermission.h"
#include "ui/shell/ModeSelectionView.h"

#include <QApplication>
#include <QWidget>

namespace qv::ui {
namespace {

QCoro::Task<> requestPermission()
{
    try {
        co_await ScreenRecordingPermission::ensureAuthorized(true);
        platform::consoleLine("✅ Screen Recording permission is authorized");
    } catch (const std::exception& error) {
        platform::consoleLine(
            std::string("❌ Screen Recording permission request did not complete: ") + error.what());
    }
}

} // namespace

void AppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    requestScreenRecordingPermissionIfNeeded(arguments);
}

void AppDelegate::requestScreenRecordingPermissionIfNeeded(const QStringList& arguments)
{
    if (!arguments.contains(QLatin1String(kPermissionArgument), Qt::CaseSensitive))
        return;
    // The main window, shown right after launch, comes forward as the active window anyway.
    requestPermission();
}

bool AppDelegate::hasVisibleWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        const Qt::WindowFlags flags = window->windowFlags();
        // A plain window no manager takes on is none the user goes back to: the toolkit's
        // tray icon is one, docked in a tray, and counted it kept a second launch from
        // bringing the bar back while our icon sat there. Alerts above the floating windows
        // bypass the manager too, and count.
        const bool unmanagedPlain
            = type == Qt::Window && flags.testFlag(Qt::BypassWindowManagerHint);
        if (window->isVisible() && (type == Qt::Window || type == Qt::Dialog) && !unmanagedPlain
            && !window->testAttribute(Qt::WA_DontShowOnScreen)
            && !flags.testFlag(Qt::WindowTransparentForInput))
            return true;
    }
    return false;
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows)
        return true;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isWindow() || !window->findChild<ModeSelectionView*>())
            continue;
        window->show();
        window->raise();
        window->activateWindow();
        return false;
    }
    return true;
}

} // namespace qv::ui

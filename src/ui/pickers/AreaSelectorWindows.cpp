#include "ui/pickers/AreaSelectorWindows.h"

#include "platform/x11/Compositing.h"
#include "ui/pickers/AreaOverlayView.h"
#include "ui/pickers/AreaSelectorView.h"
#include "ui/style/DevicePixels.h"

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace qv::ui {

AreaSelectorWindows::Opened AreaSelectorWindows::open(
    const PickerServices& services, const platform::ShareableDisplay& display)
{
    // The display is the server's pixels; the windows are placed in the desktop's points.
    const QRect pixelFrame(static_cast<int>(display.frame.x), static_cast<int>(display.frame.y),
        display.width(), display.height());
    const QRect frame = DevicePixels::toLogical(QRectF(pixelFrame)).toAlignedRect();
    QScreen* screen = DevicePixels::screenAtPixel(pixelFrame.topLeft());

    auto* overlay = new QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | Qt::X11BypassWindowManagerHint);
    overlay->setWindowTitle(QStringLiteral("Area Selector"));
    overlay->setAttribute(Qt::WA_DeleteOnClose);
    overlay->setGeometry(frame);
    auto* layout = new QVBoxLayout(overlay);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new AreaOverlayView(pixelFrame, platform::Size { 600, 450 }, overlay);
    layout->addWidget(view);
    if (platform::hasCompositingManager()) {
        overlay->setAttribute(Qt::WA_TranslucentBackground);
    } else {
        // Nothing can show through: paint the display as it was when the overlay opened.
        if (screen)
            view->setBackdrop(
                screen
                    ->grabWindow(0, frame.x() - screen->geometry().x(),
                        frame.y() - screen->geometry().y(), frame.width(), frame.height())
                    .toImage());
    }

    QPointer<QWidget> overlayGuard(overlay);
    auto onClose = [overlayGuard] {
        if (overlayGuard)
            overlayGuard->close();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowTitle() == QLatin1String(AreaSelectorView::kTitle)
                && window->isVisible()) {
                window->close();
                break;
            }
    };
    view->onEscape = onClose;
    auto* panel = new AreaSelectorView(services, display, onClose);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    const QRect visible = screen ? screen->availableGeometry().intersected(frame) : frame;
    // The bar (not its shadow) is centred on the display's whole width (QRect::center() would
    // put it half a point left), 80 points above the bottom of the visible area.
    const QRect bar = panel->barRect();
    panel->move(QPoint(frame.x() + (frame.width() - bar.width()) / 2,
                    visible.bottom() + 1 - 80 - bar.height())
        - bar.topLeft());

    overlay->show();
    overlay->raise();
    panel->show();
    panel->raise();
    panel->activateWindow();
    return { overlay, view, panel };
}

} // namespace qv::ui

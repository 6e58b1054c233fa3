#include "ui/settings/SettingsWindow.h"

#include "ui/settings/SettingsView.h"
#include "ui/style/ScreenPlacement.h"

#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

namespace qv::ui {
namespace {

QPointer<SettingsWindow>& openWindow()
{
    static QPointer<SettingsWindow> window;
    return window;
}

} // namespace

SettingsWindow::SettingsWindow(const SettingsServices& services)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QLatin1String(kTitle));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SettingsView(services, this);
    layout->addWidget(m_view);
    // Without a window manager there is no title bar with a close button: the keys close it.
    for (const QKeySequence& keys :
        { QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W) })
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
}

SettingsWindow* SettingsWindow::present(const SettingsServices& services)
{
    auto& window = openWindow();
    if (!window) {
        window = new SettingsWindow(services);
        // On the screen of the click that asked for it, whole, decorations included: left to
        // the desktop, it stood at the screen's corner or hung off its bottom edge.
        ScreenPlacement::centreOn(*window, ScreenPlacement::screenUnderPointer());
        ScreenPlacement::keepOnScreen(*window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

SettingsWindow* SettingsWindow::current()
{
    return openWindow();
}

} // namespace qv::ui

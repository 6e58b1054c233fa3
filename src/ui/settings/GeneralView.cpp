/*
 * Builds the startup switches and the version line, and carries out the two choices that reach
 * beyond the settings store. The taskbar and tray switches are bound to stored keys, and a change
 * of "showInDock" comes back through an observer to showInTaskbarChanged. The launch switch has no
 * key: it reads m_launchAtLoginOn, which showEvent and setLaunchAtLogin keep in step with the
 * system.
 */
#include "ui/settings/GeneralView.h"

#include "platform/core/Console.h"
#include "platform/desktop/LaunchAtLogin.h"
#include "platform/desktop/SettingsStore.h"
#include "ui/settings/SDivider.h"
#include "ui/settings/SForm.h"
#include "ui/settings/SGroupBox.h"
#include "ui/settings/SToggle.h"
#include "ui/settings/SettingsText.h"
#include "ui/settings/StoredSetting.h"
#include "ui/settings/TaskbarPresence.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace qv::ui {

GeneralView::GeneralView(SettingsServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(services.withDefaults())
{
    setObjectName(QStringLiteral("generalView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SForm(SForm::kDefaultSpacing, false, this);
    layout->addWidget(form);

    auto* startup = new SGroupBox(QStringLiteral("Startup"), form);
    // The getter returns the cached flag, which is false until the first showEvent reads the real
    // state. The key list is empty because no settings key stands behind this switch.
    m_launchAtLogin = new SToggle(QStringLiteral("Launch at Login"),
        { [this] { return m_launchAtLoginOn; }, [this](const bool& on) { setLaunchAtLogin(on); },
            {} },
        std::nullopt, startup);
    m_launchAtLogin->setObjectName(QStringLiteral("launchAtLoginToggle"));
    m_taskbar = new SToggle(QStringLiteral("Show quorvantelis on Taskbar"),
        StoredSetting::boolean(QStringLiteral("showInDock"), true), std::nullopt, startup);
    m_taskbar->setObjectName(QStringLiteral("showOnTaskbarToggle"));
    m_tray = new SToggle(QStringLiteral("Show quorvantelis on System Tray"),
        StoredSetting::boolean(QStringLiteral("showInMenuBar"), false), std::nullopt, startup);
    m_tray->setObjectName(QStringLiteral("showOnSystemTrayToggle"));
    startup->add(m_launchAtLogin);
    startup->add(new SDivider(startup));
    startup->add(m_taskbar);
    startup->add(new SDivider(startup));
    startup->add(m_tray);
    form->add(startup);

    auto* about = new QWidget(form);
    auto* aboutLayout = new QVBoxLayout(about);
    aboutLayout->setContentsMargins(0, 0, 0, 0);
    aboutLayout->setSpacing(8);
    // Read once, so the application version must be set before this view is built.
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty()) {
        m_version = SettingsText::label(QStringLiteral("quorvantelis v") + version,
            SettingsText::Style::subheadline, true, about);
        m_version->setObjectName(QStringLiteral("versionLabel"));
        aboutLayout->addWidget(m_version, 0, Qt::AlignHCenter);
    }
    form->add(about);

    // Only a change while the tab exists moves the windows in or out of the taskbar.
    platform::SettingsStore::shared().observe(
        QStringLiteral("showInDock"), this, [this](const QVariant&) {
            // The value is read again instead of taken from the callback, so a removed key counts
            // as true, the same default the switch uses.
            showInTaskbarChanged(StoredSetting::readBool(QStringLiteral("showInDock"), true));
        });
}

void GeneralView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The autostart entry can change outside the application, so it is read at each show. The flag
    // must be set before the switch refreshes, because the switch reads its state from it.
    m_launchAtLoginOn = platform::LaunchAtLogin::isEnabled();
    m_launchAtLogin->refresh();
}

void GeneralView::setLaunchAtLogin(bool on)
{
    try {
        if (on)
            platform::LaunchAtLogin::enable(m_services.executable());
        else
            platform::LaunchAtLogin::disable();
        // Reached only when the call above did not throw, so the flag does not record a change
        // that failed.
        m_launchAtLoginOn = on;
    } catch (const platform::LaunchAtLoginError& error) {
        // One line serves both the console and the alert, for example "Failed to enable launch at
        // login: " followed by the error's own text.
        const std::string line = std::string("Failed to ") + (on ? "enable" : "disable")
            + " launch at login: " + error.what();
        platform::consoleLine(line);
        // After a failure neither the old nor the requested state is assumed; the system is asked
        // which one holds.
        m_launchAtLoginOn = platform::LaunchAtLogin::isEnabled();
        // The alert is on the heap because open() returns at once, while the user is still reading
        // it. WA_DeleteOnClose frees it when it is closed.
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Launch at Login"),
            QString::fromStdString(line), QMessageBox::Ok, window());
        alert->setObjectName(QStringLiteral("launchAtLoginAlert"));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
    }
}

void GeneralView::showInTaskbarChanged(bool show)
{
    TaskbarPresence::apply(show);
    // The window is raised after the taskbar change, so the request to come forward is the last
    // thing done to it. Turning the switch on leaves the window order alone.
    if (!show) {
        window()->raise();
        window()->activateWindow();
    }
}

} // namespace qv::ui

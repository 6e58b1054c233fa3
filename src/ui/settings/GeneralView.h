#pragma once
// The General tab: launch at login (the autostart entry, not a setting), whether the windows
// show on the taskbar ("showInDock") and the stored tray choice ("showInMenuBar"), then the
// version line. Showing the tab reads the autostart state and writes nothing. A switch that
// fails to register or unregister prints the failure, shows it in an alert and goes back to
// the real state. Turning the taskbar switch off hides every window of ours from the taskbar
// and brings the settings window forward; turning it on shows them again.
// Thread: main.

#include "ui/settings/SettingsServices.h"

#include <QWidget>

class QLabel;

namespace qv::ui {

class SToggle;

class GeneralView : public QWidget {
    Q_OBJECT
public:
    explicit GeneralView(SettingsServices services = {}, QWidget* parent = nullptr);

    SToggle* launchAtLoginToggle() const { return m_launchAtLogin; }
    SToggle* taskbarToggle() const { return m_taskbar; }
    SToggle* trayToggle() const { return m_tray; }
    // The version line, or null when the application has no version.
    QLabel* versionLabel() const { return m_version; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setLaunchAtLogin(bool on);
    void showInTaskbarChanged(bool show);

    SettingsServices m_services;
    bool m_launchAtLoginOn = false;
    SToggle* m_launchAtLogin;
    SToggle* m_taskbar;
    SToggle* m_tray;
    QLabel* m_version = nullptr;
};

} // namespace qv::ui

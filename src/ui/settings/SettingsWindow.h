#pragma once
// The settings window: "Settings", a fixed 600 by 512 points, holding SettingsView, centred on
// the screen under the pointer and wholly on it. One per process: asking for it again brings
// the open one forward. Escape and Ctrl+W close it as its title bar's close button does;
// closing it deletes it.
// Thread: main.

#include "ui/settings/SettingsServices.h"

#include <QWidget>

namespace qv::ui {

class SettingsView;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Settings";
    static constexpr QSize kSize { 600, 512 };

    // Opens the window, or brings the open one forward; returns it.
    static SettingsWindow* present(const SettingsServices& services = {});
    // The open window, or null.
    static SettingsWindow* current();

    SettingsView* view() const { return m_view; }

private:
    explicit SettingsWindow(const SettingsServices& services);

    SettingsView* m_view;
};

} // namespace qv::ui

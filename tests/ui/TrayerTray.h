#pragma once
// A system tray as a desktop's panel gives one: Debian's `trayer`, an XEmbed tray host, started
// on the test's X server. While it runs Qt finds a tray (QSystemTrayIcon::isSystemTrayAvailable)
// and a tray icon of ours docks in it: its window is taken into trayer's. Header-only: for
// window tests that link XCB and Qt Widgets.

#include "ChildProcess.h"
#include "TestSupport.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>

namespace qv::test {

class TrayerTray {
public:
    TrayerTray()
    {
        const char* display = std::getenv("DISPLAY");
        m_trayer = std::make_unique<ChildProcess>(
            std::vector<std::string> { "env", std::string("DISPLAY=") + (display ? display : ""),
                "trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                "--height", "24", "--SetDockType", "false", "--SetPartialStrut", "false" });
        m_ready = waitUntil(
            [] { return QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(20));
    }
    // Whether the tray host took the screen's tray selection.
    bool ready() const { return m_ready; }

    // Whether a tray icon of this process sits in the tray: Qt's icon window has been taken
    // into another window.
    static bool iconDocked(X11Desktop& desktop)
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->inherits("QSystemTrayIconSys")
                && window->testAttribute(Qt::WA_WState_Created)) {
                const auto id = static_cast<uint32_t>(window->winId());
                if (desktop.topLevelOf(id) != id && desktop.isViewable(id))
                    return true;
            }
        return false;
    }

private:
    std::unique_ptr<ChildProcess> m_trayer;
    bool m_ready = false;
};

} // namespace qv::test

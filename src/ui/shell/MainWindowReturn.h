#pragma once
// Brings the main window back where nothing else could. Where the desktop shows no system tray,
// the bar is the application's only way in once a start or a selector has taken it away: at
// the end of the recording (Stop, Cancel, a failed start or stop: the floating panel is let go
// of) and when a selector closes without starting one, the bar comes back, as a second launch
// would bring it, once the alert that tells how it ended (if any) is answered. With a tray
// nothing changes. A recording started from a selector ends like any other: the bar comes back
// then.
// Thread: main.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace qv::ui {

class FloatingRecordingPanelController;

class MainWindowReturn : public QObject {
    Q_OBJECT
public:
    // `bringBack` shows the main window (made anew when there is none).
    MainWindowReturn(FloatingRecordingPanelController& panel, std::function<void()> bringBack,
        QObject* parent = nullptr);

    // A selector the bar opened (the window picker, the area control panel): its close is an
    // end unless it started a recording.
    void watchSelector(QWidget* selector);
    // The application is quitting: nothing comes back.
    void stop() { m_stopped = true; }

    // Whether a tray icon of ours can show on this desktop.
    static bool trayAvailable();
    // A selector the bar opened that is still on screen, or none.
    QWidget* openSelector();

private:
    // Runs once the event that ended something has been handled, so that a start handing over
    // from a selector to the panel is seen whole.
    void endReached();
    void bringBackIfNothingElseCan();

    FloatingRecordingPanelController& m_panel;
    std::function<void()> m_bringBack;
    std::vector<QPointer<QWidget>> m_selectors;
    bool m_panelInUse = false;
    bool m_stopped = false;
};

} // namespace qv::ui

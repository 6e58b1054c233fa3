#pragma once
// Brings the main window back where nothing else could. Unless the application's icon sits in a
// system tray (there only while a recording runs, so never at an end), the bar is the
// application's only way in once a start or a selector has taken it away: at the end of the
// recording (Stop, Cancel, a failed start or stop: the floating panel is let go of) and when a
// selector closes without starting one, the bar comes back, as a second launch would bring it,
// once the end is over: the coordinator has left its finalizing, completed and failed states
// (what opens after a recording has opened) and the alerts that tell how it ended are answered.
// A recording started from a selector ends like any other: the bar comes back then.
// Thread: main.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace qv {
class RecordingCoordinator;
}

namespace qv::ui {

class FloatingRecordingPanelController;

class MainWindowReturn : public QObject {
    Q_OBJECT
public:
    // `bringBack` shows the main window (made anew when there is none); `iconInTray` tells
    // whether an icon of the application is docked in a system tray.
    MainWindowReturn(FloatingRecordingPanelController& panel, RecordingCoordinator& coordinator,
        std::function<bool()> iconInTray, std::function<void()> bringBack,
        QObject* parent = nullptr);

    // A selector the bar opened (the window picker, the area control panel): its close is an
    // end unless it started a recording.
    void watchSelector(QWidget* selector);
    // The application is quitting: nothing comes back.
    void stop() { m_stopped = true; }

    // A selector the bar opened that is still on screen, or none.
    QWidget* openSelector();

private:
    // Runs once the event that ended something has been handled, so that a start handing over
    // from a selector to the panel is seen whole.
    void endReached();
    void bringBackIfNothingElseCan();
    // The coordinator is still finishing the recording, or telling how it ended.
    bool endUnderWay() const;

    FloatingRecordingPanelController& m_panel;
    RecordingCoordinator& m_coordinator;
    std::function<bool()> m_iconInTray;
    std::function<void()> m_bringBack;
    std::vector<QPointer<QWidget>> m_selectors;
    bool m_panelInUse = false;
    bool m_endPending = false; // an end whose bar has not come back yet
    bool m_stopped = false;
};

} // namespace qv::ui

#pragma once
// The application: one per user session. It owns what every window of the run shares (the one
// RecordingCoordinator, the alerts, the floating panel's controls) and the main window, whose
// content is the bar (ModeSelectionView). A second launch finds the first over the session bus,
// asks it to come forward and ends; the first then shows its main window again unless a window
// of its own is on screen (the reopen rule of AppDelegate) or a selection is under way. The bar
// also comes back at the end of each recording and when a selector closes without a start
// (MainWindowReturn), behind a window of ours that has the keyboard or opened since the bar
// left (the trimmer the end opened). Quitting,
// by the bar's close control or a signal, finishes a running recording first, so its movie is
// whole. Thread: main.

#include "ui/panel/PanelWindows.h"
#include "ui/shell/AppDelegate.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

namespace qv {
class AlertPresenter;
class RecordingCoordinator;
namespace platform {
class ApplicationInstance;
}
} // namespace qv

namespace qv::ui {

class CoordinatorStartAdapter;
class MainWindowReturn;
class SecondClickGuard;
class StartingPanelControls;

class QuorvantelisApp : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kMainWindowTitle = "quorvantelis";

    explicit QuorvantelisApp(QObject* parent = nullptr);
    ~QuorvantelisApp() override;

    // Claims the session and opens the main window. False when another instance runs: it was
    // asked to come forward, and this process should end.
    bool launch(const QStringList& arguments);

    RecordingCoordinator& recordingCoordinator() const { return *m_coordinator; }
    QWidget* mainWindow() const { return m_mainWindow; }
    // What a second launch asks: bring the main window back (or make a new one) when no window
    // of the application is on screen; a selector still open comes forward instead.
    void reopen();
    // Closes the trimmer windows (asking first where work would be lost, unless the session is
    // ending), finishes a running recording (or drops a prepared one), then ends the event loop.
    void requestQuit(bool askTrimmers = true);

protected:
    // Notes the ordinary windows up when the bar leaves the screen.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* createMainWindow();
    // Shows the main window (made anew when there is none), off a recording's panel, and behind
    // the window of ours that has the keyboard where one is up.
    void bringMainWindowBack();
    // Whether the recording's icon is docked in a system tray.
    bool iconInTray() const;
    // The ordinary window of ours (not the bar) that has the keyboard, else the last one up of
    // those opened since the bar left; none when there is neither.
    QWidget* windowInFront() const;
    // Moves the main window off the floating panel while both are on screen: without a window
    // manager the bar would hide the panel, with one the panel (always on top) the bar.
    void keepMainWindowClearOfPanel();
    QCoro::Task<> quitAfterRecording();

    std::unique_ptr<platform::ApplicationInstance> m_instance;
    AppDelegate m_delegate;
    // The floating panel, the menu-bar item and the keyboard shortcuts.
    PanelWindows m_panels;
    std::shared_ptr<AlertPresenter> m_alerts;
    std::unique_ptr<RecordingCoordinator> m_coordinator;
    std::shared_ptr<CoordinatorStartAdapter> m_startCoordinator;
    std::unique_ptr<SecondClickGuard> m_secondClickGuard;
    std::unique_ptr<MainWindowReturn> m_mainWindowReturn;
    QPointer<QWidget> m_mainWindow;
    std::vector<QPointer<QWidget>> m_upWhenBarLeft;
    bool m_quitting = false;
    bool m_panelWasVisible = false;
};

} // namespace qv::ui

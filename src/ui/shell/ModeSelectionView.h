#pragma once
// The main window's content: one dark rounded bar, 52 points high. Left to right: the close
// control (quits the application), the Display, Window and Area modes, the camera toggle and
// its menu, the microphone toggle and its menu, the system-audio toggle and its menu, the
// settings button and the round Record button. The toggles and menus read and write the
// settings "recordCamera", "cameraDevice", "recordMicrophone", "microphoneDevice" and
// "recordSystemAudio", and follow changes made elsewhere.
//
// Record in Display mode starts a whole-display recording (the floating panel shows its
// starting state, the main window closes, then the coordinator prepares and starts); in Window
// and Area mode, and on a click of those modes, it opens the selector windows instead. While
// the coordinator is not idle, Record touches neither the panel nor the startup trace: it shows
// the refusal at once.
//
// Coming on screen it starts in Display, whatever mode it showed when it went, refreshes the
// device lists and warms up the coordinator's content cache, the floating panel and, while
// "recordCamera" is on, the chosen camera; the prewarmed camera follows later changes of the
// two camera settings. The camera head comes 400 ms later, unless a start or a selector came
// first; it never comes while a recording starts or runs, nor while the bar is off screen.
//
// Thread: main; the start and the area selector's launch are tasks that resume there.

#include "platform/core/CaptureDevice.h"
#include "ui/shell/MainWindowServices.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace qv::ui {

class AudioDeviceManager;
class DeviceMenuButton;
class ModeButton;
class RecordCircleButton;
class SymbolButton;

class ModeSelectionView : public QWidget {
    Q_OBJECT
public:
    // The main window's own choice of mode; the labels are what the buttons show.
    enum class RecordingMode { screen, window, area };
    static constexpr RecordingMode allModes[]
        = { RecordingMode::screen, RecordingMode::window, RecordingMode::area };
    static QString label(RecordingMode mode);
    static QString iconName(RecordingMode mode);

    // `fromStatusBar`: a start leaves this view's window open.
    explicit ModeSelectionView(
        MainWindowServices services, bool fromStatusBar = false, QWidget* parent = nullptr);

    RecordingMode selectedMode() const { return m_selectedMode; }
    // The window that hosts the bar, as the accessor last reported it.
    QWidget* modeSelectionWindow() const { return m_modeSelectionWindow; }
    AudioDeviceManager& audioDeviceManager() const { return *m_audioDeviceManager; }
    const std::vector<platform::CaptureDevice>& availableCameras() const
    {
        return m_availableCameras;
    }
    ModeButton* modeButton(RecordingMode mode) const;

    // The bar's painted shape in its own coordinates (the window's mask without compositing).
    QRectF barRect() const;

    // The actions behind the controls.
    void selectMode(RecordingMode mode);
    void startRecording();
    void startDisplayRecording();
    void openWindowSelector();
    void openAreaSelector();
    void toggleMicrophone();
    void toggleCamera();
    void toggleSystemAudio();
    void refreshCameras();

    // The windows a start or a selector closes: the first visible window titled "quorvantelis"
    // or untitled, else none.
    static QWidget* findMainWindow();

    // The recorder is free again (a recording has ended, a start was cancelled): the camera
    // head comes back beside the bar on screen while the camera is on.
    void recorderFreed();

signals:
    void quitRequested();
    void settingsRequested();
    // A selector window this bar opened (the window picker, the area control panel).
    void selectorOpened(QWidget* selector);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildBar();
    void refreshSettingsLook();
    void rebuildCameraMenu();
    void rebuildMicrophoneMenu();
    void closeMainWindow();
    void showCameraHead();
    // A start closes the main window unless the bar was opened from the menu-bar item.
    bool closesOnStart() const { return !m_fromStatusBar; }
    static QCoro::Task<> runDisplayStart(MainWindowServices services);
    static QCoro::Task<> launchAreaSelector(
        MainWindowServices services, QPointer<ModeSelectionView> view);

    MainWindowServices m_services;
    bool m_fromStatusBar;
    AudioDeviceManager* m_audioDeviceManager;
    RecordingMode m_selectedMode = RecordingMode::screen;
    std::vector<platform::CaptureDevice> m_availableCameras;
    QPointer<QWidget> m_modeSelectionWindow;
    std::vector<ModeButton*> m_modeButtons;
    SymbolButton* m_cameraToggle = nullptr;
    SymbolButton* m_microphoneToggle = nullptr;
    SymbolButton* m_systemAudioToggle = nullptr;
    DeviceMenuButton* m_cameraMenu = nullptr;
    DeviceMenuButton* m_microphoneMenu = nullptr;
    DeviceMenuButton* m_systemAudioMenu = nullptr;
    RecordCircleButton* m_recordButton = nullptr;
    // Shows the camera head a moment after the bar comes on screen; a start or a selector
    // opening cancels it.
    QTimer m_cameraHeadDelay;
};

} // namespace qv::ui

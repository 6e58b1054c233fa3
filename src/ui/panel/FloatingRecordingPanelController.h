#pragma once
// The small floating panel on screen while a recording starts and runs: a status dot, the
// countdown, "Starting..." or the elapsed time, pause/resume and stop (cancel while starting).
// It floats above other windows (no window manager stacks it: full-screen windows too, on every
// workspace), never takes the keyboard focus, can be dragged by its background and is marked so
// that captures leave it out. The pickers drive its starting state
// (StartingPanelControls), the coordinator its recording state (RecordingPanelControls); its
// buttons call back into the coordinator it was given.
//
// Window work is posted to the main thread's event loop in call order, even from the main
// thread, so a hide() after a show is applied after it. The panel window is built once and
// reused. The panel counts its own whole seconds; the coordinator's clock is not copied.
// Thread: main.

#include "recording/RecordingPanelControls.h"
#include "ui/pickers/StartingPanelControls.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

namespace qv {
class RecordingCoordinator;
}

namespace qv::ui {

class FloatingRecordingPanelView;

class FloatingRecordingPanelController : public QObject,
                                         public RecordingPanelControls,
                                         public StartingPanelControls {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY stateChanged)
    Q_PROPERTY(double recordingDuration READ recordingDuration NOTIFY stateChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY stateChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY stateChanged)
    Q_PROPERTY(bool isStarting READ isStarting NOTIFY stateChanged)
    Q_PROPERTY(int startingCountdown READ startingCountdown NOTIFY stateChanged)
public:
    static constexpr int kEdgeInset = 20; // from the screen's top-right corner

    explicit FloatingRecordingPanelController(QObject* parent = nullptr);
    ~FloatingRecordingPanelController() override;

    // The coordinator that a starting panel's Cancel acts on (the pickers hand the panel only
    // their start interface). The application attaches its one coordinator once.
    void attachCoordinator(RecordingCoordinator* coordinator);

    // MARK: published state
    bool isVisible() const { return m_isVisible; }
    double recordingDuration() const { return m_recordingDuration; }
    bool isPaused() const { return m_isPaused; }
    bool isRecording() const { return m_isRecording; }
    bool isStarting() const { return m_isStarting; }
    int startingCountdown() const { return m_startingCountdown; }

    // MARK: StartingPanelControls
    void storePosition(const QWidget* window) override;
    void showStarting(RecordingStartCoordinator& coordinator) override;
    void prewarmPanel() override;
    // MARK: RecordingPanelControls
    void show(RecordingCoordinator& coordinator) override;
    void updateStartingCountdown(int seconds) override;
    void setPaused(bool paused) override;
    void hide() override;

    // MARK: the panel's buttons
    void stopRecording();
    void cancelPreparation();
    void togglePause();

    // The panel window once built (tests look at it).
    FloatingRecordingPanelView* panel() const;
    std::optional<QPoint> storedPosition() const { return m_storedPosition; }

signals:
    void stateChanged();

private:
    void showStarting();
    void resetForUse(bool starting);
    void showPanel();
    void createPanel(bool show);
    void positionPanel(FloatingRecordingPanelView* panel);
    // Sizes the panel to its content (the starting text is wider than the running time),
    // keeping its right edge, and so its buttons, where they were.
    void fitToContent();
    void startDurationTimer();
    void stopDurationTimer();
    void tick();
    void setVisibleFlag(bool visible);
    void post(std::function<void()> work);

    void publish();

    QPointer<FloatingRecordingPanelView> m_panel; // a window of its own, deleted with us
    QPointer<RecordingCoordinator> m_attached;
    QPointer<RecordingCoordinator> m_recordingCoordinator;
    QTimer m_durationTimer;
    std::optional<QPoint> m_storedPosition;

    bool m_isVisible = false;
    double m_recordingDuration = 0;
    bool m_isPaused = false;
    bool m_isRecording = false;
    bool m_isStarting = false;
    int m_startingCountdown = 0;
};

} // namespace qv::ui

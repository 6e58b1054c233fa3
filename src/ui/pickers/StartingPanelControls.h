#pragma once
// What the pickers ask of the floating recording panel: remember where a window stood, show
// the panel in its starting state, hide it, build it ahead of time. The panel's controller
// implements it; tests hand a fake.
// Thread: main.

class QWidget;

namespace qv::ui {

class RecordingStartCoordinator;

class StartingPanelControls {
public:
    virtual ~StartingPanelControls() = default;
    // The panel will later be centred where this window's frame is centred now.
    virtual void storePosition(const QWidget* window) = 0;
    virtual void showStarting(RecordingStartCoordinator& coordinator) = 0;
    virtual void hide() = 0;
    virtual void prewarmPanel() = 0;
};

} // namespace qv::ui

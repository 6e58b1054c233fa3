#pragma once
// What the coordinator asks of the floating recording panel: show it in its recording look,
// count down before the start, show the pause, hide it. The windows install an implementation
// (RecordingWindows); without one nothing shows.
// Thread: main.

namespace qv {

class RecordingCoordinator;

class RecordingPanelControls {
public:
    virtual ~RecordingPanelControls() = default;
    virtual void show(RecordingCoordinator& coordinator) = 0;
    // Seconds left before the start; the panel shows no negative number.
    virtual void updateStartingCountdown(int seconds) = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void hide() = 0;
};

} // namespace qv

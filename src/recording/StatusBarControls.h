#pragma once
// What the coordinator asks of the menu-bar item while a recording runs. The windows install
// an implementation (RecordingWindows); without one nothing shows.
// Thread: main.

#include <string>

namespace qv {

class RecordingCoordinator;

class StatusBarControls {
public:
    virtual ~StatusBarControls() = default;
    // Shows the item ("⏺ " and the duration) with Pause and Stop for this coordinator.
    virtual void showRecordingControls(RecordingCoordinator& coordinator) = 0;
    virtual void updateDuration(const std::string& formattedDuration) = 0;
    virtual void updatePauseState(bool paused) = 0;
    virtual void hideRecordingControls() = 0;
};

} // namespace qv

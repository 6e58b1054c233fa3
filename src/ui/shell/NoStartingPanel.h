#pragma once
// The starting controls while the application has no floating recording panel: a start goes
// on without a countdown panel.
// Thread: main.

#include "ui/pickers/StartingPanelControls.h"

namespace qv::ui {

class NoStartingPanel : public StartingPanelControls {
public:
    void storePosition(const QWidget*) override { }
    void showStarting(RecordingStartCoordinator&) override { }
    void hide() override { }
    void prewarmPanel() override { }
};

} // namespace qv::ui

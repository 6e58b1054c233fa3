#pragma once
// The recorder's own controls, built together: the floating recording panel, the menu-bar item
// and the keyboard shortcuts. The application makes one set, hands it to the coordinator it
// creates and then attaches that coordinator, which a starting panel's Cancel acts on:
//
//   auto controls = ui::PanelWindows::create();
//   RecordingWindows windows;          // with the application's other windows
//   controls.fill(windows);
//   auto coordinator = std::make_unique<RecordingCoordinator>(windows);
//   controls.attach(*coordinator);
//   services.panel = controls.startingPanel();   // the pickers' PickerServices
//
// A plain value of shared pointers; main thread.

#include "recording/RecordingWindows.h"
#include "ui/panel/FloatingRecordingPanelController.h"
#include "ui/panel/KeyboardShortcutHandler.h"
#include "ui/panel/StatusBarController.h"

#include <memory>

namespace qv::ui {

struct PanelWindows {
    std::shared_ptr<FloatingRecordingPanelController> panel;
    std::shared_ptr<StatusBarController> statusBar;
    std::shared_ptr<KeyboardShortcutHandler> shortcuts;

    static PanelWindows create();
    // Sets the menu-bar item, the panel and the shortcuts of `windows`; leaves the rest.
    void fill(RecordingWindows& windows) const;
    void attach(RecordingCoordinator& coordinator) const;
    std::shared_ptr<StartingPanelControls> startingPanel() const { return panel; }
};

} // namespace qv::ui

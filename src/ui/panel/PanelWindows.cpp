/*
 * Creates the recorder's three controls as shared objects and hands out the same instances, so a
 * filled RecordingWindows co-owns them with the set that made them.
 */
#include "ui/panel/PanelWindows.h"

namespace qv::ui {

PanelWindows PanelWindows::create()
{
    return { std::make_shared<FloatingRecordingPanelController>(),
        std::make_shared<StatusBarController>(), std::make_shared<KeyboardShortcutHandler>() };
}

void PanelWindows::fill(RecordingWindows& windows) const
{
    windows.statusBar = statusBar;
    windows.panel = panel;
    windows.shortcuts = shortcuts;
}

void PanelWindows::attach(RecordingCoordinator& coordinator) const
{
    panel->attachCoordinator(&coordinator);
}

} // namespace qv::ui

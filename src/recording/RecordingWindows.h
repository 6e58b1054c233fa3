#pragma once
// The windows' side of the recorder, as the coordinator calls it: the menu-bar item, the
// floating panel, the keyboard shortcuts, the trimmer, the studio editor and the cursor
// overlay's windows. The windows layer fills it when it creates the coordinator; an empty
// member stands for a window that does not exist (the benchmark, tests), and its calls do
// nothing. A plain value.

#include "recording/CursorOverlayWindows.h"
#include "recording/KeyboardShortcuts.h"
#include "recording/RecordingPanelControls.h"
#include "recording/StatusBarControls.h"
#include "recording/StudioEditorWindows.h"
#include "recording/TrimmerWindows.h"

#include <memory>

namespace qv {

struct RecordingWindows {
    std::shared_ptr<StatusBarControls> statusBar;
    std::shared_ptr<RecordingPanelControls> panel;
    std::shared_ptr<KeyboardShortcuts> shortcuts;
    std::shared_ptr<TrimmerWindows> trimmer;
    std::shared_ptr<StudioEditorWindows> studioEditor;
    std::shared_ptr<CursorOverlayWindows> cursorOverlay;
};

} // namespace qv

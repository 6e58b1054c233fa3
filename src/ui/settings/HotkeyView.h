#pragma once
// The Hotkey tab: no setting, two notes: keyboard shortcuts are still to come, and they need
// an outside keyboard-shortcut package.
// Thread: main.

#include <QWidget>

namespace qv::ui {

class HotkeyView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kComingText
        = "Keyboard shortcuts will be implemented in a future update";
    static constexpr const char* kNoteText
        = "Note: Hotkey support requires a published keyboard shortcut package.";

    explicit HotkeyView(QWidget* parent = nullptr);
};

} // namespace qv::ui

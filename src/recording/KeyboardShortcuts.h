#pragma once
// The application's keyboard shortcuts as the coordinator uses them: it registers the
// magnifier's handler and switches key monitoring on when a recording starts. The windows
// install the handler that really watches the keyboard (RecordingWindows).
// Thread: main; handlers run on the main thread.

#include <functional>

namespace qv {

class KeyboardShortcuts {
public:
    enum class ShortcutKey {
        toggleMagnifier,
        startRecording,
        stopRecording,
        pauseResume,
        saveFrame
    };

    virtual ~KeyboardShortcuts() = default;
    // Replaces any handler registered for the key.
    virtual void registerHandler(ShortcutKey key, std::function<void()> handler) = 0;
    // Starts watching keys unless already watching.
    virtual void startMonitoring() = 0;
};

} // namespace qv

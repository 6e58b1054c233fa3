#pragma once
// Ctrl-Shift shortcuts while the application is active: an application-wide event filter on key
// presses (not a global key grab, so presses in other applications never reach it). Keys are
// matched by their physical position (the native scan code), whatever the keyboard layout:
// M toggles the magnifier; S, P and F are recognised and consumed whether or not a handler is
// registered for them. A recognised press is consumed before it reaches any window.
// Thread: main; handlers run synchronously inside the key event and must return quickly.

#include "recording/KeyboardShortcuts.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <string_view>

class QKeyEvent;

namespace qv::ui {

class KeyboardShortcutHandler : public QObject, public KeyboardShortcuts {
    Q_OBJECT
public:
    // X key codes (evdev code + 8) of the keys at the positions of M, S, P and F on a US layout.
    static constexpr quint32 kScanCodeM = 58;
    static constexpr quint32 kScanCodeS = 39;
    static constexpr quint32 kScanCodeP = 33;
    static constexpr quint32 kScanCodeF = 41;

    explicit KeyboardShortcutHandler(QObject* parent = nullptr);
    ~KeyboardShortcutHandler() override;

    void registerHandler(ShortcutKey key, std::function<void()> handler) override;
    void unregisterHandler(ShortcutKey key);
    void startMonitoring() override;
    void stopMonitoring();
    bool isMonitoring() const { return m_isMonitoring; }

    // The shortcut a key press stands for, if any: Ctrl and Shift held (other modifiers may
    // be held too) and one of the four key positions.
    static std::optional<ShortcutKey> shortcutFor(const QKeyEvent& event);
    static std::string_view rawValue(ShortcutKey key);
    // Exactly the five raw values, letter case included.
    static std::optional<ShortcutKey> fromRawValue(std::string_view raw);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the press was a shortcut (and is consumed).
    bool handleKeyEvent(const QKeyEvent& event);

    std::map<ShortcutKey, std::function<void()>> m_handlers;
    bool m_isMonitoring = false;
};

} // namespace qv::ui

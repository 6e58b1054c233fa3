#pragma once
// The live cursor overlay of a recording: the global pointer monitor whose clicks and moves
// reach the recording (clickHandler, cursorMoveHandler, with the rapid-click threshold), and
// the switches of its pointer highlight, magnifier and custom cursor, which its windows
// (CursorOverlayWindows) draw. The coordinator creates one and keeps it for its whole life.
// While the custom cursor is on and the controller monitors, it holds one hide of the system
// cursor (platform::CursorHiding), so its shows always match its hides and a stop leaves the
// cursor shown.
// Thread: main. The monitor reads events on its own thread and hands each to the main thread;
// the handlers are called there.

#include "model/ClickType.h"
#include "model/CodableColor.h"
#include "model/CursorStyle.h"
#include "platform/core/Geometry.h"
#include "platform/core/GlobalOrigin.h"
#include "platform/x11/CursorHiding.h"
#include "recording/ClickFilter.h"
#include "recording/MouseEventType.h"

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class CursorOverlayWindows;

class CursorOverlayController {
public:
    // Positions are global points (platform::GlobalOrigin), from the bottom left of the display
    // setGlobalOrigin() names, else of the primary display or the first.
    using ClickHandler = std::function<void(platform::Point, ClickType)>;
    using MoveHandler = std::function<void(platform::Point)>;

    explicit CursorOverlayController(std::shared_ptr<CursorOverlayWindows> windows = nullptr);
    ~CursorOverlayController();

    // The display positions are measured from, from the next startMonitoring() on: a
    // recording's capture names its own. None takes the server's displays as they are then.
    void setGlobalOrigin(std::optional<platform::GlobalOrigin> origin) { m_origin = origin; }
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return m_monitor != nullptr; }

    const ClickHandler& clickHandler() const { return m_clickHandler; }
    void setClickHandler(ClickHandler handler) { m_clickHandler = std::move(handler); }
    const MoveHandler& cursorMoveHandler() const { return m_cursorMoveHandler; }
    void setCursorMoveHandler(MoveHandler handler) { m_cursorMoveHandler = std::move(handler); }
    // A click within this many seconds of the previous reported one is not reported.
    double clickThreshold() const { return m_filter.threshold(); }
    void setClickThreshold(double seconds) { m_filter.setThreshold(seconds); }

    void configureCustomCursor(std::optional<CursorStyle> style, double size, bool enabled,
        bool scaleAnimation, bool rippleEffect, std::optional<CodableColor> rippleColor);
    bool isCustomCursorEnabled() const { return m_customCursorEnabled; }

    bool isHighlightEnabled() const { return m_isHighlightEnabled; }
    void setHighlightEnabled(bool enabled);
    bool isMagnifierEnabled() const { return m_isMagnifierEnabled; }
    void setMagnifierEnabled(bool enabled);
    void toggleMagnifier() { setMagnifierEnabled(!m_isMagnifierEnabled); }
    // True takes the pointer and magnifier windows down and keeps them down (while the user
    // works in our own controls); false lets the next mouse event show them again.
    void setHideOverlays(bool hide);

    // The last accepted click, and whether its feedback still runs (0.3 s from the click).
    bool isAnimating() const { return m_isAnimating; }
    std::optional<platform::Point> lastClickPosition() const { return m_lastClickPosition; }
    std::optional<ClickType> lastClickType() const { return m_lastClickType; }
    // Whether this controller keeps the system cursor hidden now.
    bool hidesSystemCursor() const { return m_cursorHidden != nullptr; }

    // One event of the monitor, on the main thread.
    void handlePointerEvent(const platform::PointerEvent& event);

    static constexpr int kClickAnimationMs = 300;

private:
    void detectClick(const platform::PointerEvent& event);
    void triggerClickAnimation(platform::Point position, ClickType type);
    void updateCursorHiding();

    std::shared_ptr<CursorOverlayWindows> m_windows;
    std::unique_ptr<platform::PointerMonitor> m_monitor;
    std::optional<platform::GlobalOrigin> m_origin;
    // Events already posted to the main thread check it, so none reaches a controller that
    // is gone.
    std::shared_ptr<CursorOverlayController*> m_self;
    // Deferred steps that outlive a stop (the end of a click's feedback) check this one.
    std::shared_ptr<CursorOverlayController*> m_alive;
    ClickFilter m_filter;
    ClickHandler m_clickHandler;
    MoveHandler m_cursorMoveHandler;
    bool m_customCursorEnabled = false;
    bool m_isHighlightEnabled = false;
    bool m_isMagnifierEnabled = false;
    bool m_isAnimating = false;
    std::optional<platform::Point> m_lastClickPosition;
    std::optional<ClickType> m_lastClickType;
    std::unique_ptr<platform::CursorHiding::Token> m_cursorHidden;
    // The button of the last press not yet released: a move with a button held drags it.
    int m_heldButton = 0;
};

} // namespace qv

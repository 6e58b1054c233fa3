#pragma once
// The live cursor overlay of a recording: where the pointer's clicks and moves are handed to
// the recording (clickHandler, cursorMoveHandler, with the rapid-click threshold), and the
// switches of its pointer highlight, magnifier and custom cursor, which its windows
// (CursorOverlayWindows) draw. The coordinator creates one and keeps it for its whole life.
// The global pointer monitor that feeds the handlers belongs to the live frame pipeline; until
// it is attached, monitoring only keeps its state.
// Thread: main; the handlers are called on the main thread.

#include "model/ClickType.h"
#include "model/CodableColor.h"
#include "model/CursorStyle.h"
#include "platform/core/Geometry.h"

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class CursorOverlayWindows;

class CursorOverlayController {
public:
    // Positions are global screen points with the origin at the bottom left.
    using ClickHandler = std::function<void(platform::Point, ClickType)>;
    using MoveHandler = std::function<void(platform::Point)>;

    explicit CursorOverlayController(std::shared_ptr<CursorOverlayWindows> windows = nullptr);

    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return m_isMonitoring; }

    const ClickHandler& clickHandler() const { return m_clickHandler; }
    void setClickHandler(ClickHandler handler) { m_clickHandler = std::move(handler); }
    const MoveHandler& cursorMoveHandler() const { return m_cursorMoveHandler; }
    void setCursorMoveHandler(MoveHandler handler) { m_cursorMoveHandler = std::move(handler); }
    // A click within this many seconds of the previous reported one is not reported.
    double clickThreshold() const { return m_clickThreshold; }
    void setClickThreshold(double seconds) { m_clickThreshold = seconds; }

    void configureCustomCursor(std::optional<CursorStyle> style, double size, bool enabled,
        bool scaleAnimation, bool rippleEffect, std::optional<CodableColor> rippleColor);
    bool isCustomCursorEnabled() const { return m_customCursorEnabled; }

    bool isHighlightEnabled() const { return m_isHighlightEnabled; }
    void setHighlightEnabled(bool enabled);
    bool isMagnifierEnabled() const { return m_isMagnifierEnabled; }
    void setMagnifierEnabled(bool enabled);
    void toggleMagnifier() { setMagnifierEnabled(!m_isMagnifierEnabled); }

private:
    std::shared_ptr<CursorOverlayWindows> m_windows;
    bool m_isMonitoring = false;
    ClickHandler m_clickHandler;
    MoveHandler m_cursorMoveHandler;
    double m_clickThreshold = 0.5;
    bool m_customCursorEnabled = false;
    bool m_isHighlightEnabled = false;
    bool m_isMagnifierEnabled = false;
};

} // namespace qv

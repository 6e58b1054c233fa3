#pragma once
// The live cursor overlay's windows (pointer highlight, magnifier, click ripples, the custom
// cursor) as CursorOverlayController drives them. The windows install an implementation;
// without one nothing is drawn and the controller only keeps its settings.
// Thread: main.

#include "model/CodableColor.h"
#include "model/CursorStyle.h"

#include <optional>

namespace qv {

class CursorOverlayWindows {
public:
    virtual ~CursorOverlayWindows() = default;
    virtual void setHighlightVisible(bool visible) = 0;
    virtual void setMagnifierVisible(bool visible) = 0;
    virtual void configureCustomCursor(std::optional<CursorStyle> style, double size, bool enabled,
        bool scaleAnimation, bool rippleEffect, std::optional<CodableColor> rippleColor)
        = 0;
    // Monitoring began or ended: show the overlay at the pointer, or take every window down.
    virtual void monitoringStarted() = 0;
    virtual void monitoringStopped() = 0;
};

} // namespace qv

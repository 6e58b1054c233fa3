#pragma once
// The live cursor overlay's windows (pointer highlight, magnifier, click ripples, the custom
// cursor) as CursorOverlayController drives them. The windows install an implementation;
// without one nothing is drawn and the controller only keeps its settings.
// Positions are the server's pixels, measured from the bottom left of the display the pointer
// monitor measures from (setGlobalOrigin()), else of the primary display, y upwards.
// Thread: main.

#include "model/ClickType.h"
#include "model/CodableColor.h"
#include "model/CursorStyle.h"
#include "platform/core/Geometry.h"
#include "platform/core/GlobalOrigin.h"
#include "recording/MouseEventType.h"

#include <optional>

namespace qv {

class CursorOverlayWindows {
public:
    // The ripples' colour until a recording names one.
    static inline const CodableColor kDefaultRippleColor { 0.0, 0.5, 1.0, 0.5 };

    virtual ~CursorOverlayWindows() = default;
    // False takes the window down at once; true shows it from the next mouse event.
    virtual void setHighlightVisible(bool visible) = 0;
    virtual void setMagnifierVisible(bool visible) = 0;
    virtual void configureCustomCursor(std::optional<CursorStyle> style, double size, bool enabled,
        bool scaleAnimation, bool rippleEffect, std::optional<CodableColor> rippleColor)
        = 0;
    // The display the positions of the monitoring about to start are measured from: the
    // windows place themselves from it, so they lie where the pointer is whatever the toolkit
    // takes for its primary screen meanwhile.
    virtual void setGlobalOrigin(const platform::GlobalOrigin& origin) { (void)origin; }
    // Monitoring began or ended: show the overlay at the pointer, or take every window down.
    virtual void monitoringStarted() = 0;
    virtual void monitoringStopped() = 0;

    // One monitored event, after click detection: the pointer window, then the magnifier,
    // follow the pointer at `position`. `isAnimating` is true within 0.3 s of an accepted click.
    // The windows may follow moves and drags only about once a refresh, the latest winning.
    virtual void mouseEvent(MouseEventType type, platform::Point position, bool isAnimating)
    {
        (void)type;
        (void)position;
        (void)isAnimating;
    }
    // An accepted click, before its handler runs: the ripple, when ripples are on.
    virtual void clickAccepted(platform::Point position, ClickType type)
    {
        (void)position;
        (void)type;
    }
    // True takes the pointer and magnifier windows down and keeps them down; false lets the
    // next mouse event show them again.
    virtual void setOverlaysHidden(bool hidden) { (void)hidden; }
};

} // namespace qv

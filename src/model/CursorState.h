#pragma once
// The rendered cursor at one instant: where (normalised, origin top left), how large, whether
// visible, and how fast it moves. A plain value: any thread.

#include "platform/core/Geometry.h"

#include <cmath>

namespace qv {

struct CursorState {
    platform::Point position;
    double scale = 1.0;
    bool isVisible = false;
    platform::Point velocity;
    double motionBlurAmount = 0;

    CursorState() = default;
    CursorState(platform::Point position_, double scale_, bool isVisible_,
        platform::Point velocity_, double motionBlurAmount_)
        : position(position_)
        , scale(scale_)
        , isVisible(isVisible_)
        , velocity(velocity_)
        , motionBlurAmount(motionBlurAmount_)
    {
    }

    double speed() const { return std::hypot(velocity.x, velocity.y); }
    // Direction of motion in radians; 0 at rest and when moving towards positive x.
    double motionBlurAngle() const { return std::atan2(velocity.y, velocity.x); }

    // Visible at the centre with normal size.
    static const CursorState& defaultState()
    {
        static const CursorState state({ 0.5, 0.5 }, 1.0, true, { 0, 0 }, 0);
        return state;
    }
    static const CursorState& hidden()
    {
        static const CursorState state({ 0, 0 }, 1.0, false, { 0, 0 }, 0);
        return state;
    }

    bool operator==(const CursorState&) const = default;
};

} // namespace qv

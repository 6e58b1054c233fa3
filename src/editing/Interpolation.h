#pragma once
// The straight-line blend the zoom and keyframe code shares. Thread: any.

namespace qv {

// a at t = 0, b at t = 1, on the line between (and beyond) them elsewhere.
inline double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace qv

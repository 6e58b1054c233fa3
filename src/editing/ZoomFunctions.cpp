/*
 * Computes two stateless curves for the zoom camera: an eased strength, and a cursor position
 * found by bisection and linear interpolation. The ease limits its input and the lookup limits its
 * result, both with the same clamp.
 */
#include "editing/ZoomFunctions.h"

#include <algorithm>

namespace qv {

namespace {
double clamp01(double v)
{
    // The argument order matters for NaN: min() returns its first argument then, so NaN becomes 1.
    return std::max(0.0, std::min(1.0, v));
}
platform::Point clamped(platform::Point p)
{
    return { clamp01(p.x), clamp01(p.y) };
}
} // namespace

double zoomCubicEaseInOut(double x)
{
    const double c = clamp01(x);
    if (c < 0.5)
        return 16 * c * c * c * c * c;
    // At c = 0.75, f is 0.5 and the result is 1 − 0.03125 / 2 = 0.984375; both branches meet at
    // 0.5.
    const double f = 2 - 2 * c;
    return 1 - f * f * f * f * f / 2;
}

std::optional<platform::Point> cursorPosition(
    double time, std::span<const CursorPosition> positions)
{
    if (positions.empty())
        return std::nullopt;
    if (time <= positions.front().timestamp)
        return clamped(positions.front().position);
    if (time >= positions.back().timestamp)
        return clamped(positions.back().position);

    std::ptrdiff_t lo = 0;
    std::ptrdiff_t hi = static_cast<std::ptrdiff_t>(positions.size()) - 1;
    while (lo <= hi) {
        const std::ptrdiff_t mid = (lo + hi) / 2;
        const double t = positions[static_cast<std::size_t>(mid)].timestamp;
        if (t == time)
            return clamped(positions[static_cast<std::size_t>(mid)].position);
        if (t > time)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // After a miss, lo is the first later sample. With samples at 0, 1 and 2 and a time of 1.5, lo
    // ends at 2, so i is 1 and f below is 0.5.
    const auto count = static_cast<std::ptrdiff_t>(positions.size());
    const auto i
        = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, std::min(count - 2, lo - 1)));
    const CursorPosition& a = positions[i];
    const CursorPosition& b = positions[i + 1];
    const double dt = b.timestamp - a.timestamp;
    // Samples no more than 0.0001 apart hold the earlier position, which avoids dividing by a tiny
    // gap.
    if (dt > 0.0001) {
        const double f = (time - a.timestamp) / dt;
        return clamped({ a.position.x + (b.position.x - a.position.x) * f,
            a.position.y + (b.position.y - a.position.y) * f });
    }
    return clamped(a.position);
}

} // namespace qv

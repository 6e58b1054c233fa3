#pragma once
// A 2-D affine transform (a, b, c, d, tx, ty) mapping (x, y) to (a·x + c·y + tx, b·x + d·y + ty),
// with y running downward as in the normalised picture coordinates. The zoom camera only makes
// scalings with a translation. A plain value: any thread.

#include "platform/core/Geometry.h"

namespace qv {

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }

    platform::Point map(platform::Point p) const
    {
        return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty };
    }

    bool operator==(const AffineTransform&) const = default;
};

} // namespace qv

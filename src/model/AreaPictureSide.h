#pragma once
// One side of the picture an area recording makes of `side` points at `mode`, on a display of
// `pixelsPerPoint`: times that at high, half at low, in whole pixels evened down (the encoders
// take even sides). The capture sizes its stream by it and the Resize sheet shows it, so the
// sheet says what the movie gets. In 64 bits: a side typed may lie far beyond any screen.

#include "model/ResolutionMode.h"

#include <algorithm>
#include <cstdint>

namespace qv {

inline int64_t areaPictureSide(double side, ResolutionMode mode, double pixelsPerPoint)
{
    const double scale = mode == ResolutionMode::high ? pixelsPerPoint
        : mode == ResolutionMode::low                 ? 0.5
                                                      : 1.0;
    const double pixels = side * scale;
    if (!(pixels >= 2))
        return 0;
    const auto whole = static_cast<int64_t>(std::min(pixels, 1e18));
    return whole - whole % 2;
}

} // namespace qv

#pragma once
// Pure helpers of the zoom camera that the trimmer model shares: the strength ease and the
// recorded cursor's position at a time. No state: any thread.

#include "model/CursorPosition.h"
#include "platform/core/Geometry.h"

#include <optional>
#include <span>

namespace qv {

// The quintic ease-in-out of the zoom strength: 16c⁵ below the middle, 1 − (2 − 2c)⁵ / 2 above
// it, with c = x limited to 0...1.
double zoomCubicEaseInOut(double x);

// The recorded cursor at `time`, interpolated between the samples (ordered by timestamp) that
// bracket it, held at the first and last sample, each coordinate limited to 0...1; nothing when
// there are no samples. A bisection: no copies.
std::optional<platform::Point> cursorPosition(
    double time, std::span<const CursorPosition> positions);

} // namespace qv

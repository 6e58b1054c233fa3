#pragma once
// The shapes an edited export can take. `original` keeps the movie's; the others grow the
// canvas in one dimension, never shrinking it. Pure: any thread.

#include "platform/core/Geometry.h"

#include <optional>
#include <string>

namespace qv {

enum class OutputAspectRatio {
    original,
    ratio16x9,
    ratio1x1,
    ratio4x3,
    ratio9x16,
    ratio3x4,
    ratio4x5
};

// Width over height; none for `original`.
std::optional<double> ratioOf(OutputAspectRatio ratio);
// "Original", "16:9", "1:1", "4:3", "9:16", "3:4", "4:5".
std::string displayNameOf(OutputAspectRatio ratio);
// The canvas for a picture of `size`: the size itself for `original`, else grown to the ratio.
// Not rounded.
platform::Size outputSizeFor(OutputAspectRatio ratio, platform::Size size);

} // namespace qv

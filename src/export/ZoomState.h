#pragma once
// The zoom of one output frame: a magnification (1 for none; a zoom only above 1.001) and the
// source point it aims at, normalised with the origin at the top left. A plain value.

#include "platform/core/Geometry.h"

namespace qv {

struct ZoomState {
    static constexpr double kThreshold = 1.001;

    double scale = 1;
    platform::Point center { 0.5, 0.5 };

    // False for 1.001 and below, and for a scale that is no number.
    bool isZoomed() const { return scale > kThreshold; }
    bool operator==(const ZoomState&) const = default;
};

} // namespace qv

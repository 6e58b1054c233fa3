#pragma once
// A calm camera path for one zoom segment from a recorded cursor path: the samples are grouped
// into focus clusters (places where the pointer lingers); the camera holds on one cluster,
// moves to another only once the pointer has stayed near it for a dwell time, leans a little
// toward the pointer, and is low-pass filtered with a half-life that shortens when the pointer
// moves fast. The export's zoom follows the zoom camera instead; this serves the compositor's
// callers that want a steadier path. Pure functions: any thread.

#include "model/CursorPosition.h"
#include "model/ZoomSegment.h"
#include "platform/core/Geometry.h"

#include <span>
#include <vector>

namespace qv {

struct CursorFocusSmoothing {
    // One output sample per input sample, same identifiers and times; the first unchanged.
    // The input comes back as it is with fewer than 2 samples or pan smoothing of 0 or below.
    static std::vector<CursorPosition> smoothCursorPositions(
        std::span<const CursorPosition> samples, const ZoomSegment& segment);
    // Cluster centres in creation order; each sample its own cluster with fewer than 3 samples
    // or a radius of 0 or below.
    static std::vector<platform::Point> focusClusters(
        std::span<const CursorPosition> samples, double radius);
    // The nearest centre, the lowest index among equals; 0 without centres.
    static std::size_t nearestClusterIndex(
        platform::Point point, std::span<const platform::Point> centers);
    static double lerp(double a, double b, double t) { return a + (b - a) * t; }
    static double distance(platform::Point a, platform::Point b);
    // 1 − 0.5^(dt / halfLife).
    static double smoothingAlpha(double dt, double halfLife);
};

} // namespace qv

/*
 * Copies the zoom segments and cursor samples out of the model and puts both in a fixed order, so
 * later lookups can bisect the samples without sorting again. The source records stay untouched,
 * and the result keeps no reference to them.
 */
#include "editing/ZoomSegmentCache.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {
// NaN compares false with every number, which would break the strict ordering std::sort requires.
// As infinity it gets a definite place at the end, and the identifier settles ties there.
double orderKey(double time)
{
    return std::isnan(time) ? std::numeric_limits<double>::infinity() : time;
}
} // namespace

ZoomSegmentCache ZoomSegmentCache::build(
    std::span<const ZoomSegment> zoomSegments, const RecordingMetadata* metadata)
{
    ZoomSegmentCache cache;
    cache.segments.assign(zoomSegments.begin(), zoomSegments.end());
    std::sort(cache.segments.begin(), cache.segments.end(),
        [](const ZoomSegment& a, const ZoomSegment& b) {
            const double ka = orderKey(a.startTime), kb = orderKey(b.startTime);
            return ka < kb || (ka == kb && a.id < b.id);
        });

    if (metadata) {
        cache.globalPositions.reserve(metadata->cursorPositions.size());
        for (const CursorPosition& sample : metadata->cursorPositions) {
            if (!std::isnan(sample.timestamp))
                cache.globalPositions.push_back(sample);
        }
        const auto byTime = [](const CursorPosition& a, const CursorPosition& b) {
            return a.timestamp < b.timestamp || (a.timestamp == b.timestamp && a.id < b.id);
        };
        // A recorded file is in time order already; only a file written otherwise is sorted.
        if (!std::is_sorted(cache.globalPositions.begin(), cache.globalPositions.end(), byTime))
            std::sort(cache.globalPositions.begin(), cache.globalPositions.end(), byTime);
    }
    return cache;
}

} // namespace qv

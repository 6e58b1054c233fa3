#include "export/ZoomSegmentChange.h"

#include "editing/ZoomCameraOptions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace qv {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Against rounding at the edges: two frames.
constexpr double kMargin = 1.0 / 30;

// The camera's order: by start, a NaN start last, equal starts as given.
std::vector<const ZoomSegment*> cameraOrder(std::span<const ZoomSegment> segments)
{
    std::vector<const ZoomSegment*> sorted;
    for (const ZoomSegment& segment : segments)
        sorted.push_back(&segment);
    const auto key
        = [](const ZoomSegment* s) { return std::isnan(s->startTime) ? kInfinity : s->startTime; };
    std::stable_sort(sorted.begin(), sorted.end(),
        [&](const ZoomSegment* a, const ZoomSegment* b) { return key(a) < key(b); });
    return sorted;
}

bool finite(const ZoomSegment& s)
{
    return std::isfinite(s.startTime) && std::isfinite(s.endTime) && std::isfinite(s.easeIn)
        && std::isfinite(s.easeOut);
}

} // namespace

std::optional<ZoomSegmentChange> ZoomSegmentChange::between(
    std::span<const ZoomSegment> before, std::span<const ZoomSegment> after)
{
    const auto a = cameraOrder(before), b = cameraOrder(after);
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t head = 0;
    while (head < shorter && *a[head] == *b[head])
        ++head;
    std::size_t tail = 0;
    while (tail < shorter - head && *a[a.size() - 1 - tail] == *b[b.size() - 1 - tail])
        ++tail;
    if (head == a.size() && head == b.size())
        return std::nullopt;

    // A segment acts from its ease in, and as the next of a joined pair from the largest gap or
    // pan before its start; it acts up to its ease out, and as either of a joined pair up to the
    // largest gap or pan after its end or start. Segments joined anew or no longer (the ones
    // around the changed run) pan before the start of the first unchanged one after it.
    const ZoomCameraOptions options = ZoomCameraOptions::forExport();
    const double joined = std::max(options.connectedZoomGap, options.connectedPanDuration);
    ZoomSegmentChange change { kInfinity, -kInfinity };
    const auto widen = [&](const std::vector<const ZoomSegment*>& run, std::size_t end) {
        for (std::size_t i = head; i < end; ++i) {
            const ZoomSegment& s = *run[i];
            if (!finite(s))
                return false;
            const double first = std::min({ s.startTime, s.endTime, s.startTime - s.easeIn });
            const double last = std::max(s.startTime, s.endTime) + std::max(0.0, s.easeOut);
            change.from = std::min(change.from, first - joined - kMargin);
            change.to = std::max(change.to, last + joined + kMargin);
        }
        return true;
    };
    if (!widen(a, a.size() - tail) || !widen(b, b.size() - tail))
        return ZoomSegmentChange { -kInfinity, kInfinity };
    if (tail > 0) {
        const ZoomSegment& next = *a[a.size() - tail];
        if (!finite(next))
            return ZoomSegmentChange { -kInfinity, kInfinity };
        change.to = std::max(change.to, next.startTime + joined + kMargin);
    }
    return change;
}

} // namespace qv

#pragma once
// What the editor preview evaluates the zoom camera with, built once per invalidation: the
// model's zoom segments in start order and the recording's cursor samples in time order.
// A plain value: any thread.

#include "model/CursorPosition.h"
#include "model/RecordingMetadata.h"
#include "model/ZoomSegment.h"

#include <span>
#include <vector>

namespace qv {

struct ZoomSegmentCache {
    std::vector<ZoomSegment> segments; // by start; equal starts by identifier
    std::vector<CursorPosition> globalPositions; // the metadata's samples; empty without it

    // Equal starts, and equal sample times, are ordered by identifier, so the same records in
    // any order give the same cache. Samples with a time that is no number are left out (a
    // bisection cannot place them); the samples are otherwise taken as stored, unconverted.
    static ZoomSegmentCache build(
        std::span<const ZoomSegment> zoomSegments, const RecordingMetadata* metadata);
};

} // namespace qv

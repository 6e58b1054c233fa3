#pragma once
// Where a change of zoom segments can change the export's zoom camera: the times at which the
// camera, in the same state, may aim otherwise for the new segments than for the old. Before
// `from` and after `to` it aims alike, so a stepping state learnt before `from` holds for both,
// and one reached after `to` goes on alike. Wide rather than narrow: it counts each changed
// segment's ease in and out and the pans that may join it to its neighbours.
//
// Thread: any; a plain value.

#include "model/ZoomSegment.h"

#include <optional>
#include <span>

namespace qv {

struct ZoomSegmentChange {
    double from = 0;
    double to = 0;

    // Nothing when both lists give the camera the same segments in the same order; from minus to
    // plus infinity when a changed segment has a time that is no finite number.
    static std::optional<ZoomSegmentChange> between(
        std::span<const ZoomSegment> before, std::span<const ZoomSegment> after);
};

} // namespace qv

/*
 * Maps output time to recording time by scanning the stretches in order.
 */
#include "export/OverlayTimeMapping.h"

namespace qv {

double OverlayTimeMapping::sourceTime(double t) const
{
    if (stretches.empty())
        return t;
    // Ends are exclusive: with 0-4 s showing source 10 and 4-6 s showing source 30, t = 4 gives
    // 30.
    for (const Stretch& stretch : stretches)
        if (t < stretch.outputStart + stretch.length)
            return stretch.sourceStart + (t - stretch.outputStart);
    const Stretch& last = stretches.back();
    return last.sourceStart + (t - last.outputStart);
}

} // namespace qv

#pragma once
// Which recording time an output time shows, so that zoom, cursor and clicks follow the
// picture: the identity for an export of the whole recording; for a merged export, the joined
// stretches in their order. A plain value: any thread.

#include <vector>

namespace qv {

struct OverlayTimeMapping {
    struct Stretch {
        double outputStart = 0;
        double sourceStart = 0;
        double length = 0;
    };
    std::vector<Stretch> stretches; // in output order; empty for the identity

    // The source time of `outputTime`: within the stretch that holds it, or carried on from the
    // last one past the end.
    double sourceTime(double outputTime) const;
};

} // namespace qv

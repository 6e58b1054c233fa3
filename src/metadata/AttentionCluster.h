#pragma once
// A group of related attention moments that becomes at most one automatic zoom segment.
// A plain value: any thread.

#include "metadata/AttentionMoment.h"

#include <string>
#include <vector>

namespace qv {

struct AttentionCluster {
    std::vector<AttentionMoment> moments; // in time order
    double startTime = 0;
    double endTime = 0;
    platform::Point focus;
    double confidence = 0;
    AttentionKind kind = AttentionKind::click;
    std::string reason;

    bool operator==(const AttentionCluster&) const = default;
};

} // namespace qv

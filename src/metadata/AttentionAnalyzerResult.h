#pragma once
// What an automatic zoom analysis gives back: the moments that passed the confidence filter
// (time order), the clusters left after the density cap (start-time order) and one automatic
// zoom segment per cluster that yields one (cluster order). A plain value: any thread.

#include "metadata/AttentionCluster.h"
#include "metadata/AttentionMoment.h"
#include "model/ZoomSegment.h"

#include <vector>

namespace qv {

struct AttentionAnalyzerResult {
    std::vector<AttentionMoment> moments;
    std::vector<AttentionCluster> clusters;
    std::vector<ZoomSegment> zoomSegments;

    bool operator==(const AttentionAnalyzerResult&) const = default;
};

} // namespace qv

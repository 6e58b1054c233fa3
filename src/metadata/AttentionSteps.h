#pragma once
// The stages of the automatic zoom analysis, for AttentionAnalyzer and its tests only: callers
// outside this layer use AttentionAnalyzer::analyze. Pure functions of their arguments.

#include "metadata/AttentionAnalyzerOptions.h"
#include "metadata/AttentionCluster.h"
#include "metadata/AttentionMoment.h"
#include "model/ZoomSegment.h"
#include "platform/core/Geometry.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace qv::attention {

// A cursor sample after cleaning: finite, clamped into the recording and the unit square.
struct NormalizedSample {
    double timestamp;
    platform::Point position;
};

// A span in which the cursor stayed put.
struct DwellCandidate {
    double startTime;
    double endTime;
    double centerTime;
    platform::Point focus;
    double duration;
};

std::optional<platform::Point> interpolatedCursorPosition(
    double time, const std::vector<NormalizedSample>& samples);
std::vector<DwellCandidate> detectDwellCandidates(
    const std::vector<NormalizedSample>& samples, const AttentionAnalyzerOptions& options);

AttentionCluster makeCluster(std::vector<AttentionMoment> moments);
std::vector<AttentionCluster> buildClusters(
    std::vector<AttentionMoment> moments, const AttentionAnalyzerOptions& options);
// How many clusters a recording of `duration` seconds keeps (at least 1, at most
// `clusterCount` when that is larger than 0).
std::size_t allowedClusterCount(
    double duration, std::size_t clusterCount, const AttentionAnalyzerOptions& options);
std::vector<AttentionCluster> applyDensityCap(std::vector<AttentionCluster> clusters,
    double duration, const AttentionAnalyzerOptions& options);
double zoomLevel(const AttentionCluster& cluster, const AttentionAnalyzerOptions& options);
std::optional<ZoomSegment> makeZoomSegment(const AttentionCluster& cluster, double duration,
    const std::vector<ZoomSegment>& manualSegments, const AttentionAnalyzerOptions& options);

} // namespace qv::attention

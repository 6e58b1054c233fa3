#pragma once
// The tuning values of the automatic zoom analysis. `balanced` is the one preset; the values
// are stored as given, without checks. A plain value: any thread.

#include "metadata/AutoZoomProfile.h"

namespace qv {

struct AttentionAnalyzerOptions {
    AutoZoomProfile profile = AutoZoomProfile::balanced;
    double clickMergeGap = 2.5;
    double rapidActionMergeGap = 1.0;
    double spatialMergeDistance = 0.18;
    double preRoll = 0.55;
    double postRoll = 0.75;
    double minimumSegmentDuration = 0.7;
    double maximumSegmentDuration = 6.0;
    double defaultZoomLevel = 1.5;
    double emphasisZoomLevel = 1.65;
    double zoomsPerMinute = 10;
    double dwellStepThreshold = 0.02;
    double dwellMinimumDuration = 0.45;
    double dwellMaximumDuration = 2.6;
    double dwellBoostTimeWindow = 1.2;
    double dwellBoostDistance = 0.08;
    double repeatedRegionWindow = 4.0;
    double repeatedRegionDistance = 0.08;
    double minimumConfidence = 0.9;

    static const AttentionAnalyzerOptions& balanced();

    bool operator==(const AttentionAnalyzerOptions&) const = default;
};

inline const AttentionAnalyzerOptions& AttentionAnalyzerOptions::balanced()
{
    static const AttentionAnalyzerOptions options;
    return options;
}

} // namespace qv

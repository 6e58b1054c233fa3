#pragma once
// Derives automatic zoom segments from a recording's clicks, recorded zoom events and cursor
// samples: every click and zoom event becomes an attention moment (clicks classified by what
// the pointer did next), dwells and repeated activity raise their confidence, related moments
// form clusters, the clusters are capped at a density of zooms per minute, and each cluster
// becomes at most one automatic segment.
//
// Stateless and synchronous: any thread, any number of analyses at once. It never fails;
// records with non-finite values are dropped, times and positions are clamped.

#include "metadata/AttentionAnalyzerInput.h"
#include "metadata/AttentionAnalyzerOptions.h"
#include "metadata/AttentionAnalyzerResult.h"

namespace qv {

class AttentionAnalyzer {
public:
    AttentionAnalyzerResult analyze(const AttentionAnalyzerInput& input,
        const AttentionAnalyzerOptions& options = AttentionAnalyzerOptions::balanced()) const;
};

} // namespace qv

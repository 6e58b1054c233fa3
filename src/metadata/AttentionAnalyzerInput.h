#pragma once
// What one automatic zoom analysis looks at: the recording's length, its recorded zoom events,
// clicks and cursor samples, and the zoom segments that already exist (no automatic segment is
// made where a manual one lies). A plain value: any thread.

#include "model/CursorClick.h"
#include "model/CursorPosition.h"
#include "model/ZoomEvent.h"
#include "model/ZoomSegment.h"

#include <vector>

namespace qv {

struct AttentionAnalyzerInput {
    double duration = 0;
    std::vector<ZoomEvent> zoomEvents;
    std::vector<CursorClick> cursorClicks;
    std::vector<CursorPosition> cursorPositions;
    std::vector<ZoomSegment> manualSegments;
};

} // namespace qv

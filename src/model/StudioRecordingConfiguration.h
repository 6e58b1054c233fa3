#pragma once
// The studio options of one recording: alpha channel, separate layers, live click-to-zoom with its
// zoom and click values, and the look of the custom cursor and its click ripple. Lives only inside
// the configuration of the recording being prepared; never stored. A plain value: any thread.

#include "model/CodableColor.h"
#include "model/CursorStyle.h"

namespace qv {

struct StudioRecordingConfiguration {
    bool enableAlphaChannel = false;
    bool enableSeparateLayers = false;
    bool enableClickToZoom = false;
    double zoomLevel = 2.0;
    double zoomDuration = 0.5; // seconds
    double clickThreshold = 0.5; // seconds
    CursorStyle cursorStyle = CursorStyle::circle;
    bool enableCursorAnimations = true;
    double cursorSize = 24; // points
    bool enableScaleAnimation = true;
    bool enableRippleEffect = true;
    CodableColor rippleColor { 0, 0.5, 1.0, 0.5 }; // half-transparent blue

    // The defaults with all three switches on; a fixed value for development checks.
    static StudioRecordingConfiguration sample();
};

} // namespace qv

#pragma once
// Everything an export of a trimmer window would take: the model's edits (cut segments, zoom
// segments and keyframes, cursor and background settings) and the window's settings. The window
// keeps the inputs of its last clean state (the recording and its metadata loaded, or the last
// export that succeeded) and asks before a close loses a difference. A plain value.

#include "editing/VideoSegment.h"
#include "model/BackgroundSettings.h"
#include "model/CursorOverlaySettings.h"
#include "model/ZoomKeyframe.h"
#include "model/ZoomSegment.h"
#include "ui/trimmer/TrimmerSettings.h"

#include <vector>

namespace qv {
class VideoTrimmerViewModel;
}

namespace qv::ui {

struct TrimmerExportInputs {
    std::vector<VideoSegment> segments;
    std::vector<ZoomSegment> zoomSegments;
    std::vector<ZoomKeyframe> zoomKeyframes;
    CursorOverlaySettings cursorOverlaySettings;
    bool backgroundEnabled = false;
    BackgroundSettings backgroundSettings;
    TrimmerSettings settings;

    static TrimmerExportInputs of(
        const VideoTrimmerViewModel& model, const TrimmerSettings& settings);
    bool operator==(const TrimmerExportInputs&) const = default;
};

} // namespace qv::ui

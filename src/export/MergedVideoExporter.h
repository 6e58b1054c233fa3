#pragma once
// The merged export: the kept stretches of a recording joined in their list order into one
// movie beside it, with the look of the edited export less the camera when the recording is
// decorated (background on, zoom segments, or a recorded cursor to draw), else as recorded.
// Zoom, cursor and clicks follow the picture: after a left-out stretch they are those of the
// recording time the picture shows. Every audio track is mixed into the one AAC track; a
// recording without audio is joined without. Runs as an ExportJob like the edited export,
// through the plain cut list's export (CutListExporter) with its compositor when decorated.
//
// Thread: exportMerged() on the main thread; the work on the job's thread.

#include "export/CutListExporter.h"
#include "export/ExportError.h"
#include "export/ExportJob.h"
#include "model/BackgroundSettings.h"
#include "model/CursorOverlaySettings.h"
#include "model/RecordingMetadata.h"
#include "model/ZoomSegment.h"
#include "platform/writer/AssetWriterSettings.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

class MergedVideoExporter {
public:
    using Range = CutListExporter::Range; // seconds of the recording
    struct Request {
        std::filesystem::path source;
        std::vector<Range> segments; // the active ones, in list order
        BackgroundSettings backgroundSettings;
        bool backgroundEnabled = false;
        CursorOverlaySettings cursorOverlaySettings = CursorOverlaySettings::defaultSettings();
        std::vector<ZoomSegment> zoomSegments;
        std::optional<RecordingMetadata> metadata;
        double videoPadding = 120, videoCornerRadius = 28;
        double screenShadowOpacity = 0.4, screenShadowRadius = 30;
        double cameraShadowOpacity = 0.3, cameraShadowRadius = 8;
        std::filesystem::path outputURL;
        platform::ContainerType container = platform::ContainerType::quickTime;
        std::string encoderPreset = "veryfast";
        int workers = 0;
    };

    static std::shared_ptr<ExportJob> exportMerged(Request request,
        std::function<void(double)> progressHandler, std::function<void(ExportResult)> completion);
    static ExportResult run(const Request& request, ExportJob& job);
};

} // namespace qv

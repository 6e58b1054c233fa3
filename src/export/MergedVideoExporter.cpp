/*
 * Turns a merged request into a cut-list request and hands it to CutListExporter; what is decided
 * here is whether frames pass through a compositor, and with which look. exportMerged moves the
 * request into the job's work, which calls run with it.
 */
#include "export/MergedVideoExporter.h"

#include "export/OverlayTimeMapping.h"
#include "export/RoundedCameraCompositor.h"
#include "platform/core/Console.h"

namespace qv {

std::shared_ptr<ExportJob> MergedVideoExporter::exportMerged(Request request,
    std::function<void(double)> progressHandler, std::function<void(ExportResult)> completion)
{
    return ExportJob::start<ExportResult>(
        [request = std::move(request)](ExportJob& job) { return run(request, job); },
        std::move(progressHandler), std::move(completion));
}

ExportResult MergedVideoExporter::run(const Request& r, ExportJob& job)
{
    CutListExporter::Request cut;
    cut.source = r.source;
    cut.ranges = r.segments;
    cut.outputURL = r.outputURL;
    cut.container = r.container;
    cut.encoderPreset = r.encoderPreset;
    cut.workers = r.workers;
    cut.startLine = "🚀 Starting merged export to " + r.outputURL.string();
    cut.successLine = "✅ Merged video exported successfully";
    // Metadata without cursor samples does not count as a cursor: with the background off and no
    // zoom segments either, `compositor` stays unset.
    const bool cursor
        = r.cursorOverlaySettings.enabled && r.metadata && !r.metadata->cursorPositions.empty();
    if (r.backgroundEnabled || !r.zoomSegments.empty() || cursor) {
        // Holds the request by reference, so this factory must not be called after run returns.
        cut.compositor = [&r](platform::Size natural, const OverlayTimeMapping& mapping) {
            platform::consoleLine("🎨 Setting up custom compositor for merged export");
            auto look = RoundedCameraCompositorSettings::writeShared(
                [&](RoundedCameraCompositorSettings& s) {
                    s.takeExportLook(r);
                    // Set after takeExportLook, so that these values win over any it wrote to the
                    // same fields.
                    s.cameraSettings = CameraExportSettings::defaultSettings();
                    s.zoomSegments = r.zoomSegments;
                    s.cameraNaturalSize = { 0, 0 };
                });
            return std::make_unique<RoundedCameraCompositor>(std::move(look), natural, mapping);
        };
    }
    return CutListExporter::run(cut, job);
}

} // namespace qv

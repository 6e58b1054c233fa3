#pragma once
// A cut list written as one movie: stretches of one source, in list order, joined back to back
// without gaps and encoded with the exports' movie writer (ExportMovieWriter: H.264 at its
// highest-quality settings, AAC when the source has sound, the index in front). A source
// without sound is joined as picture only. The merged export runs through here too, with its
// compositor for the decorated look; a plain cut shows the source's pictures as they are.
//
// Destination: by default the file is created exclusively (an existing one is an error); with
// `replaceExisting` the movie is written to a hidden temporary file beside the destination and
// renamed over it only once it is complete, so a failure leaves no partial file and an older
// file untouched; its failures name the destination.
//
// Thread: exportCutList() on the main thread; run() on the job's thread.

#include "export/ExportError.h"
#include "export/ExportJob.h"
#include "platform/core/Geometry.h"
#include "platform/writer/AssetWriterSettings.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class RoundedCameraCompositor;
struct OverlayTimeMapping;

class CutListExporter {
public:
    struct Range {
        double start = 0, end = 0; // seconds of the source
    };
    // Makes the compositor of a decorated export for the source's picture size and the
    // stretches' mapping; a plain cut has none.
    using CompositorFactory = std::function<std::unique_ptr<RoundedCameraCompositor>(
        platform::Size natural, const OverlayTimeMapping& mapping)>;

    struct Request {
        std::filesystem::path source;
        std::vector<Range> ranges; // in output order
        std::filesystem::path outputURL;
        platform::ContainerType container = platform::ContainerType::quickTime;
        std::string encoderPreset = "veryfast";
        int workers = 0;
        bool replaceExisting = false;
        CompositorFactory compositor;
        // Console lines once the movie file is open and once it is complete; none when empty.
        std::string startLine;
        std::string successLine;
    };

    // Errors: "Failed to load source tracks" (VideoTrimmer, -1) for a source without a
    // picture; "No active segments to export" (VideoTrimmer, -6) when nothing usable is left;
    // the media's own failures (domain "Export") for reading, encoding and writing.
    static std::shared_ptr<ExportJob> exportCutList(Request request,
        std::function<void(double)> progressHandler, std::function<void(ExportResult)> completion);
    static ExportResult run(const Request& request, ExportJob& job);

    // The stretches that add to the output: within the movie, of positive length; no number
    // and empty ranges are left out.
    static std::vector<Range> usableRanges(const std::vector<Range>& ranges, double duration);
    // Where a replacing export writes before its rename: hidden, beside `destination`.
    static std::filesystem::path temporaryFileFor(const std::filesystem::path& destination);
};

} // namespace qv

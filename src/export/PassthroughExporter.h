#pragma once
// The exports that copy without re-encoding: one stretch of a recording (the trimmed export),
// or each kept stretch into a numbered file of its own, one after another (the per-segment
// export). Each copy starts at the key frame at or before its in point, with an edit list so
// that playback starts at the in point. Runs as an ExportJob; a cancel removes the file being
// written and ends with `cancelled`.
//
// Thread: the calls on the main thread; the copying on the job's thread.

#include "export/ExportError.h"
#include "export/ExportJob.h"
#include "platform/writer/AssetWriterSettings.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace qv {

struct PassthroughExporter {
    static std::shared_ptr<ExportJob> exportTrimmed(std::filesystem::path source,
        std::filesystem::path target, platform::ContainerType container, double inPoint,
        double outPoint, std::function<void(double)> progressHandler,
        std::function<void(ExportResult)> completion);

    struct Part {
        double start = 0, end = 0;
        std::filesystem::path target;
    };
    // Progress steps to i / n as part i + 1 starts; the result lists every written file.
    static std::shared_ptr<ExportJob> exportSegments(std::filesystem::path source,
        std::vector<Part> parts, platform::ContainerType container,
        std::function<void(double)> progressHandler,
        std::function<void(SegmentsExportResult)> completion);
};

} // namespace qv

/*
 * Copies stretches of a recording through AssetPassthroughExport::copy inside an ExportJob.
 * exportTrimmed makes one copy, which is given the job's progress counter; exportSegments makes
 * one per part in turn and sets the progress itself between them. In both, a cancel or a problem
 * ends the work at once, and success returns what was written.
 */
#include "export/PassthroughExporter.h"

#include "platform/core/Console.h"
#include "platform/writer/AssetPassthroughExport.h"

namespace qv {

std::shared_ptr<ExportJob> PassthroughExporter::exportTrimmed(std::filesystem::path source,
    std::filesystem::path target, platform::ContainerType container, double inPoint,
    double outPoint, std::function<void(double)> progressHandler,
    std::function<void(ExportResult)> completion)
{
    // Captures by value, since the work may run after the caller's arguments are gone.
    return ExportJob::start<ExportResult>(
        [=](ExportJob& job) -> ExportResult {
            const auto problem = platform::AssetPassthroughExport::copy(source, target, container,
                inPoint, outPoint, &job.cancelFlag(), &job.progressCounter());
            // Tested before the problem, so a copy that a cancel broke off ends as cancelled and
            // not as a media error.
            if (job.isCancelled())
                return ExportError::cancelled();
            if (problem)
                return ExportError::media(*problem);
            job.setProgress(1.0);
            platform::consoleLine("Trimmed video exported successfully to: " + target.string());
            return target;
        },
        std::move(progressHandler), std::move(completion));
}

std::shared_ptr<ExportJob> PassthroughExporter::exportSegments(std::filesystem::path source,
    std::vector<Part> parts, platform::ContainerType container,
    std::function<void(double)> progressHandler,
    std::function<void(SegmentsExportResult)> completion)
{
    return ExportJob::start<SegmentsExportResult>(
        [source, parts = std::move(parts), container](ExportJob& job) -> SegmentsExportResult {
            std::vector<std::filesystem::path> written;
            // Zero for an empty list, but then the loop that divides by it never runs and the
            // result is an empty list.
            const double total = double(parts.size());
            for (std::size_t i = 0; i < parts.size(); ++i) {
                const Part& part = parts[i];
                job.setProgress(double(i) / total);
                platform::consoleLine("📤 Exporting segment " + std::to_string(i + 1) + "/"
                    + std::to_string(parts.size()) + "...");
                // Passes no progress counter, so the progress stands still during a part: at 0.25
                // throughout the second of four.
                const auto problem = platform::AssetPassthroughExport::copy(
                    source, part.target, container, part.start, part.end, &job.cancelFlag());
                // This return and the next drop `written`: files of earlier parts are not removed
                // here, and the result does not name them.
                if (job.isCancelled())
                    return ExportError::cancelled();
                if (problem)
                    return ExportError::media(*problem);
                platform::consoleLine("✅ Segment " + std::to_string(i + 1)
                    + " exported to: " + part.target.filename().string());
                written.push_back(part.target);
            }
            job.setProgress(1.0);
            return written;
        },
        std::move(progressHandler), std::move(completion));
}

} // namespace qv

#pragma once
// What every composed export does once its writer is open: the sound appended on a thread of
// its own while the frame pipeline plans, draws and appends the pictures, then the file
// finished. A cancel, a failed frame, a failed sound or a file short of frames stops both and
// removes the partial file.
//
// Threads: run() on the export's thread ("qv-export"), which plans; the sound on the export's
// sound thread; the pipeline's own threads as FramePipeline says.

#include "export/FramePipeline.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qv {

class ExportJob;
class ExportMovieWriter;

struct ExportFrameLoop {
    // Appends the whole sound to the writer; its failure, if any (none when it was cancelled).
    using Sound = std::function<std::optional<std::string>()>;

    // Why the export did not complete: cancelled, else the failure's text.
    struct Stop {
        bool cancelled = false;
        std::string message;
    };

    // Writes `frames` pictures from `planner` and, with `sound`, `samples` samples of sound;
    // nothing when the file is complete (the job's progress then 1).
    static std::optional<Stop> run(ExportJob& job, ExportMovieWriter& writer, int workers,
        std::int64_t frames, const FramePipeline::Planner& planner, const Sound& sound,
        std::int64_t samples);
};

} // namespace qv

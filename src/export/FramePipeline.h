#pragma once
// The export's frame pipeline: one planner (the calling thread) decides the frames in output
// order, N workers draw them and convert them for the encoder in parallel, and a reorder buffer
// hands them to the sink (the movie writer) in order on a thread of its own. Every queue is
// bounded: the planner waits when the workers are behind, or when the frames it planned and the
// sink has not taken hold 12 MiB of pictures (four at 1080p), a worker waits when its frame
// is too far ahead of the sink, the sink waits for the writer. The workers' frames for the
// encoder come from one pool, which keeps only as many as are out at once.
//
// A planner or sink failure, or `cancel`, stops every stage promptly; run() returns once all
// threads have ended.
//
// Threads: run() on the caller's thread (the planner); workers "qv-compose", the sink
// "qv-export-sink". The planner's and the sink's functions are called on their threads only.

#include "export/CompositorFramePlan.h"
#include "platform/ffmpeg/YuvFrame.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv {

class FramePipeline {
public:
    // The plan of frame `index`; none stops the pipeline (the planner keeps its reason). An
    // exception stops it with its text as the error.
    using Planner = std::function<std::optional<CompositorFramePlan>(std::int64_t index)>;
    // Takes frame `index` (in order); false stops the pipeline.
    using Sink = std::function<bool(std::int64_t index, std::shared_ptr<const platform::YuvFrame>)>;

    struct Outcome {
        std::int64_t delivered = 0; // frames the sink took
        bool cancelled = false;
        std::optional<std::string> error;
    };

    // Workers: by default a quarter of the cores, at least 2, at most 16.
    explicit FramePipeline(int workers = 0);

    int workers() const { return m_workers; }
    Outcome run(std::int64_t frameCount, const Planner& planner, const Sink& sink,
        const std::atomic<bool>& cancel);

private:
    int m_workers = 2;
};

} // namespace qv

/*
 * Feeds one writer from two sides at once, the sound thread and the frame pipeline, then reduces
 * what happened to a single outcome. Either side's failure stops the other. A cancel outranks a
 * failure, and a failed picture outranks a failed sound.
 */
#include "export/ExportFrameLoop.h"

#include "export/ExportJob.h"
#include "export/ExportMovieWriter.h"

#include <atomic>
#include <thread>

namespace qv {

std::optional<ExportFrameLoop::Stop> ExportFrameLoop::run(ExportJob& job, ExportMovieWriter& writer,
    int workers, std::int64_t frames, const FramePipeline::Planner& planner, const Sound& sound,
    std::int64_t samples)
{
    const std::atomic<bool>& cancel = job.cancelFlag();
    std::optional<std::string> soundError;
    std::atomic<bool> soundFailed { false }; // stops the pictures: the movie cannot be finished
    std::thread soundThread;
    if (sound)
        soundThread = std::thread([&] {
            soundError = sound();
            if (soundError)
                soundFailed = true;
        });

    const auto outcome = FramePipeline(workers).run(
        frames, planner,
        [&](std::int64_t index, std::shared_ptr<const platform::YuvFrame> frame) {
            if (soundFailed.load() || !writer.appendVideo(index, std::move(frame), &cancel))
                return false;
            // Counts frames already in the file, so 30 of 120 shows 0.25 however many more have
            // been handed over.
            job.setProgress(double(writer.writtenFrames()) / double(frames));
            return true;
        },
        cancel);

    if (cancel.load() || outcome.error || outcome.delivered != frames)
        writer.cancel(); // also wakes the sound's appends
    // soundError is a plain value, so it may be read only after this join.
    if (soundThread.joinable())
        soundThread.join();
    if (cancel.load())
        return Stop { true, {} };
    if (outcome.error)
        return Stop { false, *outcome.error };
    if (soundError) {
        // The sound can fail after the last picture was delivered, when the cancel above was not
        // reached.
        writer.cancel();
        return Stop { false, *soundError };
    }
    if (outcome.delivered != frames)
        return Stop { false, writer.error().value_or("Not every frame was written") };
    if (auto problem = writer.finish(frames, sound ? samples : 0))
        return Stop { false, *problem };
    job.setProgress(1.0);
    return std::nullopt;
}

} // namespace qv

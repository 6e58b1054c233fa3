/*
 * Joins chosen stretches of one source into a single movie. The ranges are cleaned and laid end to
 * end in a time mapping, which then serves both sides: the planner looks up the source picture for
 * each output frame, and the sound routine reads each stretch's samples. ExportFrameLoop drives
 * both into one writer, and the file takes its final name only after the loop has finished without
 * a stop. Failures come back as ExportError values.
 */
#include "export/CutListExporter.h"

#include "export/ExportFrameLoop.h"
#include "export/ExportMovieWriter.h"
#include "export/ExportZoom.h"
#include "export/FramePipeline.h"
#include "export/OverlayTimeMapping.h"
#include "export/RoundedCameraCompositor.h"
#include "export/SourceFrameCursor.h"
#include "platform/core/Console.h"
#include "platform/playback/AssetAudioMixReader.h"
#include "platform/playback/AssetVideoReader.h"
#include "platform/writer/AssetWriterError.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <random>
#include <stdexcept>

namespace qv {

using platform::AssetVideoReader;

// Order is kept, and overlapping ranges are neither merged nor sorted, so a stretch listed twice
// plays twice. With a duration of 10, 8 to 12 becomes 8 to 10, while 11 to 12 collapses to 10 to
// 10 and is dropped. The duration must not be negative, as std::clamp needs ordered bounds.
std::vector<CutListExporter::Range> CutListExporter::usableRanges(
    const std::vector<Range>& ranges, double duration)
{
    std::vector<Range> usable;
    for (Range range : ranges) {
        // An infinite end drops the whole range; it does not mean "to the end of the movie".
        if (!std::isfinite(range.start) || !std::isfinite(range.end))
            continue;
        range.start = std::clamp(range.start, 0.0, duration);
        range.end = std::clamp(range.end, 0.0, duration);
        if (range.end > range.start)
            usable.push_back(range);
    }
    return usable;
}

// For "movie.mov" the name looks like ".movie.mov.1a2b3c4d.partial". Staying in the same directory
// lets the later rename replace the destination without copying across file systems, and the
// random tag keeps parallel exports from sharing a name.
std::filesystem::path CutListExporter::temporaryFileFor(const std::filesystem::path& destination)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::string tag;
    for (int i = 0; i < 8; ++i)
        tag += kDigits[random() % 16];
    return destination.parent_path()
        / ("." + destination.filename().string() + "." + tag + ".partial");
}

std::shared_ptr<ExportJob> CutListExporter::exportCutList(Request request,
    std::function<void(double)> progressHandler, std::function<void(ExportResult)> completion)
{
    // The job's closure owns the request, so the caller's copy may go away while the export runs.
    return ExportJob::start<ExportResult>(
        [request = std::move(request)](ExportJob& job) { return run(request, job); },
        std::move(progressHandler), std::move(completion));
}

ExportResult CutListExporter::run(const Request& r, ExportJob& job)
{
    const std::atomic<bool>& cancel = job.cancelFlag();
    const auto source = platform::Asset::make(r.source);
    const auto loaded = source ? source->load() : platform::Asset::LoadResult {};
    const auto* info = std::get_if<platform::AssetInfo>(&loaded);
    if (!info || !info->hasVideo())
        return ExportError::trimmer(-1, "Failed to load source tracks");
    std::unique_ptr<AssetVideoReader> screen;
    std::unique_ptr<platform::AssetAudioMixReader> audio;
    // Both readers are opened before any output exists, so a source that cannot be read leaves the
    // destination alone. They keep a pointer to the job's cancel flag.
    try {
        screen = std::make_unique<AssetVideoReader>(*source, &cancel);
        audio = std::make_unique<platform::AssetAudioMixReader>(*source, &cancel);
    } catch (const std::runtime_error&) {
        return ExportError::trimmer(-1, "Failed to load source tracks");
    }
    // An unknown duration counts as 0, which clamps all ranges to nothing and leaves no stretches.
    const double duration = info->duration.isValid() ? info->duration.seconds() : 0;
    const platform::Size natural = *info->naturalSize;
    const auto ranges = usableRanges(r.ranges, duration > 0 ? duration : 0);
    OverlayTimeMapping mapping;
    double total = 0;
    for (const Range& range : ranges) {
        // Ranges 2 to 5 and 10 to 12 give the stretches {0, 2, 3} and {3, 10, 2} and a total of 5
        // seconds.
        mapping.stretches.push_back({ total, range.start, range.end - range.start });
        total += range.end - range.start;
    }
    const std::int64_t frames = ExportZoom::frameCount(total);
    if (frames <= 0 || !(natural.width > 0) || !(natural.height > 0))
        return ExportError::trimmer(-6, "No active segments to export");

    const QSize outputPixels = RoundedCameraCompositor::outputSizeFor(natural);
    std::unique_ptr<RoundedCameraCompositor> compositor
        = r.compositor ? r.compositor(natural, mapping) : nullptr;

    // A replacing export writes beside the destination and renames at the end. Its failures
    // name the file the user chose, not the hidden one.
    const std::filesystem::path target
        = r.replaceExisting ? temporaryFileFor(r.outputURL) : r.outputURL;
    const auto failure = [&](std::string message) {
        const std::string hidden = target.string();
        // The search resumes behind the inserted name. Without replaceExisting both names are
        // equal, and searching again from the same place would never end.
        for (auto at = message.find(hidden); at != std::string::npos;
             at = message.find(hidden, at + r.outputURL.string().size()))
            message.replace(at, hidden.size(), r.outputURL.string());
        return ExportError::media(std::move(message));
    };
    const bool withAudio = audio->trackCount() > 0;
    std::unique_ptr<ExportMovieWriter> writer;
    try {
        writer = std::make_unique<ExportMovieWriter>(target,
            ExportMovieWriter::Options { .width = outputPixels.width(),
                .height = outputPixels.height(),
                .withAudio = withAudio,
                .container = r.container,
                .preset = r.encoderPreset });
    } catch (const platform::AssetWriterError& error) {
        return failure(error.what());
    }
    if (!r.startLine.empty())
        platform::consoleLine(r.startLine);

    // Each stretch's sound from its own start, the boundaries on the output's sample grid.
    const std::int64_t samples
        = frames * (ExportMovieWriter::kAudioRate / ExportMovieWriter::kFrameRate);
    // Stays an empty function when the source has no sound. Like the planner, it borrows run()'s
    // locals by reference and must not be called after run() returns.
    ExportFrameLoop::Sound sound;
    if (withAudio) {
        sound = [&]() -> std::optional<std::string> {
            std::int64_t position = 0;
            for (const auto& stretch : mapping.stretches) {
                // The cumulative end is rounded, not each stretch's length, so rounding errors do
                // not add up over many cuts. The limit stops the sound from outlasting the
                // picture.
                const std::int64_t end = std::min<std::int64_t>(samples,
                    std::llround(
                        (stretch.outputStart + stretch.length) * ExportMovieWriter::kAudioRate));
                if (end <= position)
                    continue;
                const bool read = audio->read(
                    stretch.sourceStart, end - position, [&](platform::AudioPCMBufferRef chunk) {
                        // The length is taken before the chunk is moved into the writer, since the
                        // pointer can no longer be used afterwards.
                        const std::int64_t length = chunk->frameLength;
                        if (!writer->appendAudio(position, std::move(chunk), &cancel))
                            return false;
                        position += length;
                        return true;
                    });
                // A false result can come from the reader or from the writer refusing a chunk, so
                // both are asked for a message. A cancel returns none, as it is not a sound error.
                if (!read) {
                    if (cancel.load())
                        return std::nullopt;
                    return audio->error().value_or(
                        writer->error().value_or("The sound could not be read"));
                }
            }
            // Rounding may leave the last few samples of the picture's length.
            if (position < samples) {
                auto silence = std::make_shared<platform::AudioPCMBuffer>(
                    ExportMovieWriter::kAudioRate, 2, samples - position);
                writer->appendAudio(position, silence, &cancel);
            }
            return std::nullopt;
        };
    }

    // The cursor takes over the reader; screen is null from here on.
    SourceFrameCursor screenFrames(std::move(screen), duration);
    const std::int32_t trackIDs[] = { 1 };
    const auto planner = [&](std::int64_t index) -> std::optional<CompositorFramePlan> {
        const double t = ExportZoom::frameTime(index);
        SourcePicture picture(screenFrames.frameAt(mapping.sourceTime(t)));
        // A null picture alone does not tell a read error from a missing frame, so the error is
        // checked separately. It is thrown because the return value can carry only a plan.
        if (screenFrames.error())
            throw std::runtime_error(*screenFrames.error());
        if (compositor)
            return compositor->plan(index, t, picture, {}, trackIDs);
        CompositorFramePlan plan;
        plan.index = index;
        plan.time = t;
        plan.outputSize = outputPixels; // on black: no canvas
        if (!picture.isNull()) {
            plan.layout = CompositorFramePlan::Layout::standard;
            // The rectangle is set before the move below, which gives the picture away.
            plan.screenRect = QRectF(0, 0, picture.width(), picture.height());
            plan.screen = std::move(picture);
        }
        return plan;
    };
    // A returned stop means the movie is incomplete, so neither the rename nor the success line is
    // reached.
    if (const auto stop
        = ExportFrameLoop::run(job, *writer, r.workers, frames, planner, sound, samples))
        return stop->cancelled ? ExportError::cancelled() : failure(stop->message);
    if (r.replaceExisting) {
        std::error_code error;
        std::filesystem::rename(target, r.outputURL, error);
        if (error) {
            // The reason is copied first because remove() overwrites the same error object.
            const std::string reason = error.message();
            std::filesystem::remove(target, error);
            return ExportError::media("Cannot replace \"" + r.outputURL.string() + "\": " + reason);
        }
    }
    if (!r.successLine.empty())
        platform::consoleLine(r.successLine);
    return r.outputURL;
}

} // namespace qv

/*
 * Starts the trimmer's four kinds of export: edited, merged, trimmed and split into segments. Each
 * entry point checks the model first, then marks it as exporting, builds its file name from the
 * source's and hands the work to an exporter. ModelBinding links the started job with the model,
 * so progress and the end reach the model only while that job is still its running export. A
 * request that fails the checks calls the completion with an error and leaves the model's export
 * state alone.
 */
#include "export/VideoTrimmerExports.h"

#include "export/AdvancedVideoExporter.h"
#include "export/ConsoleText.h"
#include "export/MergedVideoExporter.h"
#include "export/PassthroughExporter.h"
#include "platform/core/Console.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Formatting.h"

#include <QPointer>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace qv {

namespace {

using Clock = std::chrono::system_clock;

// What an export's name starts with: the source without its extension; for the screen movie of
// a recording package, the package itself, so the export lies beside the package, named after
// it, and not hidden inside it.
std::filesystem::path stemOf(const std::filesystem::path& source)
{
    // "/a/clip.mov" gives "/a/clip". A package's screen movie gives the package folder with its
    // full name, extension included, because only the other branch strips one.
    const std::filesystem::path item = VideoTrimmerExports::recordingItem(source);
    if (item != source)
        return item;
    auto stem = source;
    stem.replace_extension();
    return stem;
}

std::filesystem::path beside(const std::filesystem::path& source, const std::string& suffix)
{
    // The suffix is added as text and not through the path's extension functions, which would cut
    // off whatever follows the last dot of the stem.
    return stemOf(source).string() + suffix;
}

// `file`, or when it is taken the first of "<name> (2).<ext>", "<name> (3).<ext>", ... that is
// free: a second export within the same second gets a name of its own.
std::filesystem::path unused(const std::filesystem::path& file)
{
    return platform::unusedFilePath(
        file.parent_path(), file.stem().string(), file.extension().string());
}

// Goes by the file extension, in any case: "clip.MP4" is MPEG-4, and everything else, a missing
// extension too, is QuickTime. The merged, trimmed and segment files keep the source's extension,
// so their name and container agree.
platform::ContainerType containerFor(const std::filesystem::path& source)
{
    return VideoTrimmerExports::lowerExtension(source) == "mp4"
        ? platform::ContainerType::mpeg4
        : platform::ContainerType::quickTime;
}

// Ties a started export to its model: the model keeps it (for cancelExport()); while it is the
// model's running export and not cancelled, its progress reaches the model and its end resets
// the model's export state before the caller hears of it. A cancel reset the model already.
template <class Result> struct ModelBinding {
    // Becomes null when the model is destroyed, so a callback that arrives later can tell.
    QPointer<VideoTrimmerViewModel> model;
    // The callbacks are created before the job exists, so all copies of a binding share this one
    // cell, which started() fills. The inner pointer is weak because the job may hold the
    // callbacks, and a strong one would then keep the job alive through itself.
    std::shared_ptr<std::weak_ptr<ExportJob>> job = std::make_shared<std::weak_ptr<ExportJob>>();

    // False before started() has run, after the job or the model is gone, and once the model runs
    // another export.
    bool owns() const
    {
        const auto running = job->lock();
        return model && running && model->runningExport() == running;
    }

    std::function<void(double)> progress() const
    {
        // Captures a copy of the binding, since the binding itself is a local of the export
        // function and is gone when reports arrive. A report that comes before started() finds the
        // cell empty and is dropped.
        return [self = *this](double value) {
            const auto running = self.job->lock();
            if (running && self.owns() && !running->isCancelled())
                self.model->setExportProgress(value);
        };
    }

    std::function<void(Result)> completion(std::function<void(Result)> done) const
    {
        return [self = *this, done = std::move(done)](Result result) {
            // A later export owns the model's state now.
            const auto running = self.job->lock();
            // The local pointer keeps the job alive while the model lets go of it just below.
            if (running && self.owns()) {
                const bool cancelled = running->isCancelled();
                self.model->setRunningExport(nullptr);
                // After a cancel only the job is released. Setting progress to 1 here would undo
                // the state the cancel left behind.
                if (!cancelled) {
                    self.model->setIsExporting(false);
                    self.model->setExportProgress(1.0);
                }
            }
            // The caller hears the result in each case, also when the model is gone or a later
            // export has taken over.
            if (done)
                done(std::move(result));
        };
    }

    void started(const std::shared_ptr<ExportJob>& running) const
    {
        *job = running;
        model->setRunningExport(running);
    }
};

// Prints the metadata the export will really use, with keyframes that may have been made from
// recorded events, next to the chosen options.
void logEditedExport(const RecordingMetadata& metadata, const VideoTrimmerViewModel& model,
    const VideoTrimmerExports::EditedOptions& o)
{
    platform::consoleLine(
        "🎬 Exporting with zoomKeyframes=" + std::to_string(metadata.zoomKeyframes.size())
        + ", cursorPositions=" + std::to_string(metadata.cursorPositions.size()));
    for (std::size_t i = 0; i < metadata.zoomKeyframes.size(); ++i) {
        const auto& k = metadata.zoomKeyframes[i];
        char line[160];
        std::snprintf(line, sizeof line,
            "   KF %d: t=%.3fs center=(%.3f,%.3f) level=%.2fx easeIn=%.2f", static_cast<int>(i),
            k.time, k.center.x, k.center.y, k.level, k.easeIn);
        platform::consoleLine(line);
    }
    platform::consoleLine("🎨 exportAdvancedVideo - Background settings:");
    platform::consoleLine(
        "   backgroundEnabled: " + ConsoleText::boolean(model.backgroundEnabled()));
    platform::consoleLine(
        "   backgroundSettings: " + ConsoleText::background(model.backgroundSettings()));
    platform::consoleLine("   videoPadding: " + ConsoleText::number(o.videoPadding));
    platform::consoleLine("   videoCornerRadius: " + ConsoleText::number(o.videoCornerRadius));
    platform::consoleLine("   outputAspectRatio: "
        + std::string(outputAspectRatio::displayName(o.outputAspectRatio)));
    platform::consoleLine("   verticalStack: " + ConsoleText::boolean(o.verticalStack));
    platform::consoleLine("   screenShadowOpacity: " + ConsoleText::number(o.screenShadowOpacity));
    platform::consoleLine("   screenShadowRadius: " + ConsoleText::number(o.screenShadowRadius));
    platform::consoleLine("   cameraShadowOpacity: " + ConsoleText::number(o.cameraShadowOpacity));
    platform::consoleLine("   cameraShadowRadius: " + ConsoleText::number(o.cameraShadowRadius));
}

} // namespace

// Gives the enclosing folder for a file named ".screen.mov" and the source itself for other files.
// The folder must have a real name: a bare ".screen.mov" or "./.screen.mov" comes back as it is,
// since an export cannot be named after an empty name or a dot.
std::filesystem::path VideoTrimmerExports::recordingItem(const std::filesystem::path& source)
{
    const std::filesystem::path folder = source.parent_path();
    const std::filesystem::path package = folder.filename();
    if (source.filename() == ".screen.mov" && !package.empty() && package != "." && package != "..")
        return folder;
    return source;
}

// "Clip.MOV" gives "mov", without the dot; a name without an extension gives an empty string.
std::string VideoTrimmerExports::lowerExtension(const std::filesystem::path& source)
{
    std::string extension = source.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which plain char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The edited export is named .mp4 whatever the source was, unlike the merged, trimmed and segment
// files, which keep the source's extension.
std::filesystem::path VideoTrimmerExports::editedFile(
    const std::filesystem::path& source, Clock::time_point now)
{
    return beside(source, " (Edited " + platform::formattedForFilename(now) + ").mp4");
}

std::filesystem::path VideoTrimmerExports::mergedFile(
    const std::filesystem::path& source, Clock::time_point now)
{
    return beside(
        source, " (Merged " + platform::formattedForFilename(now) + ")." + lowerExtension(source));
}

std::filesystem::path VideoTrimmerExports::croppedFile(
    const std::filesystem::path& source, Clock::time_point now)
{
    return beside(source,
        " (Cropped in " + platform::formattedForFilename(now) + ")." + lowerExtension(source));
}

// Part 2 of "/a/clip.mov" is "/a/clip - Part 2.mov". The name holds no time, so the same source
// and part give the same name each time.
std::filesystem::path VideoTrimmerExports::partFile(const std::filesystem::path& source, int part)
{
    return beside(source, " - Part " + std::to_string(part) + "." + lowerExtension(source));
}

namespace {

// The loaded movie's length: the model's, else the player item's; 0 when neither knows.
double movieDuration(const VideoTrimmerViewModel& model)
{
    // A model duration of 0 counts as not known, so the player item is asked next.
    if (model.videoDuration().isValid() && model.videoDuration().seconds() > 0)
        return model.videoDuration().seconds();
    if (model.playerItem() && model.playerItem()->duration().isValid())
        return model.playerItem()->duration().seconds();
    return 0;
}

// Start and end in seconds of the active segments, in the model's order. Empty both when there are
// no segments and when all are switched off; exportMergedVideo has to tell these two apart.
std::vector<std::pair<double, double>> activeRanges(const VideoTrimmerViewModel& model)
{
    std::vector<std::pair<double, double>> ranges;
    for (const auto& segment : model.segments())
        if (segment.isActive())
            ranges.emplace_back(segment.startTimeInSeconds(), segment.endTimeInSeconds());
    return ranges;
}

} // namespace

// Collects the model's state and the options into a request without changing the model. The output
// file is left for the caller to set. Passing false for withCursorSamples spares copying the
// samples when they are not needed.
AdvancedVideoExporter::Request VideoTrimmerExports::editedRequest(
    const VideoTrimmerViewModel& model, const EditedOptions& options, bool withCursorSamples)
{
    const auto& stored = model.metadataValue();
    RecordingMetadata metadata;
    // Without stored metadata a bare record is made from the movie's length, the player's picture
    // size (0 × 0 without a player item) and a frame rate of 60.
    if (!stored)
        metadata = RecordingMetadata(movieDuration(model),
            model.playerItem() ? model.playerItem()->presentationSize() : platform::Size { 0, 0 },
            60);
    else if (withCursorSamples)
        metadata = *stored;
    else // all of it but the cursor samples
        metadata = RecordingMetadata(stored->duration, stored->resolution, stored->frameRate,
            stored->zoomEvents, stored->zoomKeyframes, stored->zoomSegments,
            stored->cameraPositions, stored->cursorClicks, {}, stored->backgroundSettings);
    // The model's keyframes and segments replace the stored ones, so the request carries the
    // current edits, including an edit that removed them all.
    metadata.zoomKeyframes = model.zoomKeyframes();
    metadata.zoomSegments = model.zoomSegmentList();
    // Only when the model has no keyframes are the recorded zoom events turned into keyframes, one
    // for each event.
    if (model.zoomKeyframes().empty() && !metadata.zoomEvents.empty()) {
        for (const auto& event : metadata.zoomEvents)
            metadata.zoomKeyframes.push_back(ZoomKeyframe::matching(event));
    }

    AdvancedVideoExporter::Request request;
    if (model.asset())
        request.screenAsset = model.asset()->url();
    if (options.includeCamera)
        request.cameraAsset = model.cameraURL();
    request.metadata = std::move(metadata);
    request.cameraSettings = options.cameraSettings;
    request.cursorOverlaySettings = model.cursorOverlaySettings();
    // Left empty when the background is off: the compositor chooses between a background canvas
    // and black by whether settings are present, not by the flag.
    if (model.backgroundEnabled())
        request.backgroundSettings = model.backgroundSettings();
    request.backgroundEnabled = model.backgroundEnabled();
    request.videoPadding = options.videoPadding;
    request.videoCornerRadius = options.videoCornerRadius;
    // The vertical stack is always 9:16 and overrides the chosen ratio. The ratio and its display
    // name both come from this value, so they cannot disagree.
    const auto ratio
        = options.verticalStack ? OutputAspectRatio::ratio9x16 : options.outputAspectRatio;
    request.outputAspectRatio = outputAspectRatio::ratio(ratio);
    request.outputAspectRatioName = std::string(outputAspectRatio::displayName(ratio));
    request.verticalStack = options.verticalStack;
    request.screenShadowOpacity = options.screenShadowOpacity;
    request.screenShadowRadius = options.screenShadowRadius;
    request.cameraShadowOpacity = options.cameraShadowOpacity;
    request.cameraShadowRadius = options.cameraShadowRadius;
    return request;
}

// Exports the edited picture with zoom, cursor, background and, if asked for, the camera. It needs
// a loaded asset and a file URL: the asset supplies the picture and the URL the output name.
void VideoTrimmerExports::exportAdvancedVideo(VideoTrimmerViewModel& model,
    const EditedOptions& options, std::function<void(ExportResult)> completion)
{
    if (!model.asset() || !model.fileURL()) {
        if (completion)
            completion(ExportError::trimmer(-1, "No video loaded"));
        return;
    }
    model.setIsExporting(true);
    model.setExportProgress(0);
    const auto output = unused(editedFile(*model.fileURL(), Clock::now()));

    AdvancedVideoExporter::Request request = editedRequest(model, options);
    // Writes the combined metadata back to the model, including keyframes made from events. This
    // and the log line must come before the request is moved into the exporter.
    model.setMetadata(*request.metadata);
    logEditedExport(*request.metadata, model, options);
    request.outputURL = output;

    const ModelBinding<ExportResult> binding { &model };
    // Both callbacks are copies that share the binding's cell, so the started() call around them
    // connects them to the job once the exporter returns it.
    binding.started(AdvancedVideoExporter::exportVideo(
        std::move(request), binding.progress(), binding.completion(std::move(completion))));
}

// Joins the active segments into one movie. The segment list is settled before the model is marked
// as exporting, so the error for an empty list leaves no state to undo.
void VideoTrimmerExports::exportMergedVideo(VideoTrimmerViewModel& model,
    const MergedOptions& options, std::function<void(ExportResult)> completion)
{
    if (!model.asset() || !model.fileURL()) {
        if (completion)
            completion(ExportError::trimmer(-5, "Missing video data"));
        return;
    }
    MergedVideoExporter::Request request;
    for (const auto& [start, end] : activeRanges(model))
        request.segments.push_back({ start, end });
    // Before any split the recording is one segment, the whole of it.
    if (model.segments().empty() && movieDuration(model) > 0)
        request.segments.push_back({ 0.0, movieDuration(model) });
    // Reached when segments exist but all are inactive, or when there are none and the movie's
    // length is unknown.
    if (request.segments.empty()) {
        if (completion)
            completion(ExportError::trimmer(-6, "No active segments to export"));
        return;
    }
    model.setIsExporting(true);
    model.setExportProgress(0);
    request.source = model.asset()->url();
    request.backgroundSettings = model.backgroundSettings();
    request.backgroundEnabled = model.backgroundEnabled();
    request.cursorOverlaySettings = model.cursorOverlaySettings();
    request.zoomSegments = model.zoomSegmentList();
    request.metadata = model.metadataValue();
    request.videoPadding = options.videoPadding;
    request.videoCornerRadius = options.videoCornerRadius;
    request.screenShadowOpacity = options.screenShadowOpacity;
    request.screenShadowRadius = options.screenShadowRadius;
    request.cameraShadowOpacity = options.cameraShadowOpacity;
    request.cameraShadowRadius = options.cameraShadowRadius;
    // The name and the container both come from the model's file URL, while the picture is read
    // from the asset's.
    request.outputURL = unused(mergedFile(*model.fileURL(), Clock::now()));
    request.container = containerFor(*model.fileURL());

    const ModelBinding<ExportResult> binding { &model };
    binding.started(MergedVideoExporter::exportMerged(
        std::move(request), binding.progress(), binding.completion(std::move(completion))));
}

// Exports the range between the trim points. Unlike the other exports it also needs a player item,
// because the trim points are stored there.
void VideoTrimmerExports::exportTrimmedVideo(
    VideoTrimmerViewModel& model, std::function<void(ExportResult)> completion)
{
    if (!model.playerItem() || !model.asset() || !model.fileURL()) {
        if (completion)
            completion(ExportError::trimmer(-2, "Missing required data"));
        return;
    }
    // A trim without an in or out point runs from the movie's start or to its end.
    const auto& item = *model.playerItem();
    // Playing backwards stops at the in point and playing forwards at the out point, so the item's
    // two end times are the trim range.
    const double in
        = item.reversePlaybackEndTime().isValid() ? item.reversePlaybackEndTime().seconds() : 0;
    const double out = item.forwardPlaybackEndTime().isValid()
        ? item.forwardPlaybackEndTime().seconds()
        : movieDuration(model);
    model.setIsExporting(true);
    model.setExportProgress(0);
    const ModelBinding<ExportResult> binding { &model };
    binding.started(PassthroughExporter::exportTrimmed(model.asset()->url(),
        unused(croppedFile(*model.fileURL(), Clock::now())), containerFor(*model.fileURL()), in,
        out, binding.progress(), binding.completion(std::move(completion))));
}

// Writes each active segment to a file of its own, in the model's order.
void VideoTrimmerExports::exportSegments(
    VideoTrimmerViewModel& model, std::function<void(SegmentsExportResult)> completion)
{
    if (!model.asset() || !model.fileURL()) {
        if (completion)
            completion(ExportError::trimmer(-5, "Missing video data"));
        return;
    }
    std::vector<PassthroughExporter::Part> parts;
    // The number is taken before the part is added, so the first is 1. Inactive segments use up no
    // number: of three segments with the second switched off, the third becomes Part 2.
    for (const auto& [start, end] : activeRanges(model))
        parts.push_back(
            { start, end, partFile(*model.fileURL(), static_cast<int>(parts.size()) + 1) });
    if (parts.empty()) {
        if (completion)
            completion(ExportError::trimmer(-6, "No segments to export"));
        return;
    }
    model.setIsExporting(true);
    model.setExportProgress(0);
    const ModelBinding<SegmentsExportResult> binding { &model };
    binding.started(PassthroughExporter::exportSegments(model.asset()->url(), std::move(parts),
        containerFor(*model.fileURL()), binding.progress(),
        binding.completion(std::move(completion))));
}

// Gives the model a function that runs the trimmed export, translating the result into the model's
// own completion type. The function gets the model as an argument at each call and captures
// nothing, so it does not tie itself to the model's lifetime.
void VideoTrimmerExports::install(VideoTrimmerViewModel& model)
{
    model.setTrimmedExporter(
        [](VideoTrimmerViewModel& target, VideoTrimmerViewModel::ExportCompletion done) {
            // The wrapper is passed even when the model gave no completion, so an empty one is
            // caught here before it is called.
            exportTrimmedVideo(target, [done = std::move(done)](ExportResult result) {
                if (!done)
                    return;
                if (const auto* error = std::get_if<ExportError>(&result)) {
                    // Domain, code and message are carried over unchanged, so the model sees the
                    // same error under its own type.
                    done(platform::MediaError { error->domain, error->code, error->message });
                    return;
                }
                done(std::get<std::filesystem::path>(result));
            });
        });
}

} // namespace qv

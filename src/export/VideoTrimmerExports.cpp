#include "export/VideoTrimmerExports.h"

#include "export/AdvancedVideoExporter.h"
#include "export/ConsoleText.h"
#include "export/MergedVideoExporter.h"
#include "export/PassthroughExporter.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"

#include <QPointer>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace qv {

namespace {

using Clock = std::chrono::system_clock;

std::filesystem::path beside(const std::filesystem::path& source, const std::string& suffix)
{
    auto stem = source;
    stem.replace_extension();
    return stem.string() + suffix;
}

platform::ContainerType containerFor(const std::filesystem::path& source)
{
    return VideoTrimmerExports::lowerExtension(source) == "mp4"
        ? platform::ContainerType::MPEG4
        : platform::ContainerType::QuickTime;
}

// Ties a started export to its model: the model keeps it (for cancelExport()); while it is the
// model's running export, its progress reaches the model and its end resets the model's export
// state before the caller hears of it.
template <class Result> struct ModelBinding {
    QPointer<VideoTrimmerViewModel> model;
    std::shared_ptr<std::weak_ptr<ExportJob>> job = std::make_shared<std::weak_ptr<ExportJob>>();

    bool current() const
    {
        return model && model->runningExport() && model->runningExport() == job->lock();
    }

    std::function<void(double)> progress() const
    {
        return [self = *this](double value) {
            if (self.current())
                self.model->setExportProgress(value);
        };
    }

    std::function<void(Result)> completion(std::function<void(Result)> done) const
    {
        return [self = *this, done = std::move(done)](Result result) {
            // A cancel reset the model already, and a later export owns its state now.
            if (self.current()) {
                self.model->setRunningExport(nullptr);
                self.model->setIsExporting(false);
                self.model->setExportProgress(1.0);
            }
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
    platform::consoleLine("   backgroundEnabled: " + ConsoleText::boolean(model.backgroundEnabled));
    platform::consoleLine(
        "   backgroundSettings: " + ConsoleText::background(model.backgroundSettings));
    platform::consoleLine("   videoPadding: " + ConsoleText::number(o.videoPadding));
    platform::consoleLine("   videoCornerRadius: " + ConsoleText::number(o.videoCornerRadius));
    platform::consoleLine("   outputAspectRatio: " + displayNameOf(o.outputAspectRatio));
    platform::consoleLine("   verticalStack: " + ConsoleText::boolean(o.verticalStack));
    platform::consoleLine("   screenShadowOpacity: " + ConsoleText::number(o.screenShadowOpacity));
    platform::consoleLine("   screenShadowRadius: " + ConsoleText::number(o.screenShadowRadius));
    platform::consoleLine("   cameraShadowOpacity: " + ConsoleText::number(o.cameraShadowOpacity));
    platform::consoleLine("   cameraShadowRadius: " + ConsoleText::number(o.cameraShadowRadius));
}

} // namespace

std::string VideoTrimmerExports::lowerExtension(const std::filesystem::path& source)
{
    std::string extension = source.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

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

std::filesystem::path VideoTrimmerExports::partFile(const std::filesystem::path& source, int part)
{
    return beside(source, " - Part " + std::to_string(part) + "." + lowerExtension(source));
}

void VideoTrimmerExports::exportAdvancedVideo(VideoTrimmerViewModel& model,
    const EditedOptions& options, std::function<void(ExportResult)> completion)
{
    if (!model.asset || !model.fileURL) {
        if (completion)
            completion(ExportError::trimmer(-1, "No video loaded"));
        return;
    }
    model.setIsExporting(true);
    model.setExportProgress(0);
    const auto output = editedFile(*model.fileURL, Clock::now());

    if (!model.metadata) {
        model.metadata = RecordingMetadata(model.playerItem ? model.playerItem->duration : 0,
            model.asset->naturalSize.value_or(platform::Size { 0, 0 }), 60);
    }
    RecordingMetadata metadata = *model.metadata;
    metadata.zoomKeyframes = model.zoomKeyframes;
    metadata.zoomSegments = model.zoomSegments;
    if (model.zoomKeyframes.empty() && !metadata.zoomEvents.empty()) {
        metadata.zoomKeyframes.clear();
        for (const auto& event : metadata.zoomEvents)
            metadata.zoomKeyframes.push_back(ZoomKeyframe::matching(event));
    }
    model.metadata = metadata;
    logEditedExport(metadata, model, options);

    AdvancedVideoExporter::Request request;
    request.screenAsset = model.asset->file;
    request.cameraAsset = model.cameraURL;
    request.metadata = std::move(metadata);
    request.cameraSettings = options.cameraSettings;
    request.cursorOverlaySettings = model.cursorOverlaySettings;
    if (model.backgroundEnabled)
        request.backgroundSettings = model.backgroundSettings;
    request.backgroundEnabled = model.backgroundEnabled;
    request.videoPadding = options.videoPadding;
    request.videoCornerRadius = options.videoCornerRadius;
    const auto ratio
        = options.verticalStack ? OutputAspectRatio::ratio9x16 : options.outputAspectRatio;
    request.outputAspectRatio = ratioOf(ratio);
    request.outputAspectRatioName = displayNameOf(ratio);
    request.verticalStack = options.verticalStack;
    request.screenShadowOpacity = options.screenShadowOpacity;
    request.screenShadowRadius = options.screenShadowRadius;
    request.cameraShadowOpacity = options.cameraShadowOpacity;
    request.cameraShadowRadius = options.cameraShadowRadius;
    request.outputURL = output;

    const ModelBinding<ExportResult> binding { &model };
    binding.started(AdvancedVideoExporter::exportVideo(
        std::move(request), binding.progress(), binding.completion(std::move(completion))));
}

void VideoTrimmerExports::exportMergedVideo(VideoTrimmerViewModel& model,
    const MergedOptions& options, std::function<void(ExportResult)> completion)
{
    if (!model.asset || !model.fileURL) {
        if (completion)
            completion(ExportError::trimmer(-5, "Missing video data"));
        return;
    }
    MergedVideoExporter::Request request;
    for (const auto& segment : model.segments)
        if (segment.isActive())
            request.segments.push_back({ segment.startTime, segment.endTime });
    if (request.segments.empty()) {
        if (completion)
            completion(ExportError::trimmer(-6, "No active segments to export"));
        return;
    }
    model.setIsExporting(true);
    model.setExportProgress(0);
    request.source = model.asset->file;
    request.backgroundSettings = model.backgroundSettings;
    request.backgroundEnabled = model.backgroundEnabled;
    request.cursorOverlaySettings = model.cursorOverlaySettings;
    request.zoomSegments = model.zoomSegments;
    request.metadata = model.metadata;
    request.videoPadding = options.videoPadding;
    request.videoCornerRadius = options.videoCornerRadius;
    request.screenShadowOpacity = options.screenShadowOpacity;
    request.screenShadowRadius = options.screenShadowRadius;
    request.cameraShadowOpacity = options.cameraShadowOpacity;
    request.cameraShadowRadius = options.cameraShadowRadius;
    request.outputURL = mergedFile(*model.fileURL, Clock::now());
    request.container = containerFor(*model.fileURL);

    const ModelBinding<ExportResult> binding { &model };
    binding.started(MergedVideoExporter::exportMerged(
        std::move(request), binding.progress(), binding.completion(std::move(completion))));
}

void VideoTrimmerExports::exportTrimmedVideo(
    VideoTrimmerViewModel& model, std::function<void(ExportResult)> completion)
{
    if (!model.playerItem || !model.asset || !model.fileURL) {
        if (completion)
            completion(ExportError::trimmer(-2, "Missing required data"));
        return;
    }
    // A trim without an in or out point runs from the movie's start or to its end.
    const double in = model.playerItem->reversePlaybackEndTime.value_or(0);
    const double out = model.playerItem->forwardPlaybackEndTime.value_or(model.asset->duration);
    model.setIsExporting(true);
    model.setExportProgress(0);
    const ModelBinding<ExportResult> binding { &model };
    binding.started(PassthroughExporter::exportTrimmed(model.asset->file,
        croppedFile(*model.fileURL, Clock::now()), containerFor(*model.fileURL), in, out,
        binding.progress(), binding.completion(std::move(completion))));
}

void VideoTrimmerExports::exportSegments(
    VideoTrimmerViewModel& model, std::function<void(SegmentsExportResult)> completion)
{
    if (!model.asset || !model.fileURL) {
        if (completion)
            completion(ExportError::trimmer(-5, "Missing video data"));
        return;
    }
    std::vector<PassthroughExporter::Part> parts;
    for (const auto& segment : model.segments)
        if (segment.isActive())
            parts.push_back({ segment.startTime, segment.endTime,
                partFile(*model.fileURL, static_cast<int>(parts.size()) + 1) });
    if (parts.empty()) {
        if (completion)
            completion(ExportError::trimmer(-6, "No segments to export"));
        return;
    }
    model.setIsExporting(true);
    model.setExportProgress(0);
    const ModelBinding<SegmentsExportResult> binding { &model };
    binding.started(PassthroughExporter::exportSegments(model.asset->file, std::move(parts),
        containerFor(*model.fileURL), binding.progress(),
        binding.completion(std::move(completion))));
}

} // namespace qv

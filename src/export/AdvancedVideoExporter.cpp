/*
 * Turns an export request into a movie in one pass: it opens the readers, picks one of two render
 * paths, opens the writer and hands the frame loop two callbacks, one that plans a picture per
 * frame index and one that feeds the sound. The compositor path renders from a look prepared
 * beforehand; the plain path reads a transform for each frame time from a layer. The job's cancel
 * flag is shared by the readers and the sound callback. Problems found before the writer exists
 * are returned without creating an output.
 */
#include "export/AdvancedVideoExporter.h"

#include "export/ExportFrameLoop.h"
#include "export/ExportMovieWriter.h"
#include "export/ExportZoom.h"
#include "export/FramePipeline.h"
#include "export/RoundedCameraCompositor.h"
#include "export/SourceFrameCursor.h"
#include "export/VideoLayerInstruction.h"
#include "platform/playback/AssetAudioMixReader.h"
#include "platform/playback/AssetVideoReader.h"
#include "platform/writer/AssetWriterError.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <variant>

namespace qv {

namespace {

using platform::AssetInfo;
using platform::AssetVideoReader;

// The asset's header facts, or FFmpeg's reason why it cannot be read.
std::variant<AssetInfo, std::string> facts(const platform::Asset& asset)
{
    auto loaded = asset.load();
    if (const auto* error = std::get_if<platform::MediaError>(&loaded))
        return "Cannot read \"" + asset.url().string() + "\": " + error->message;
    return std::get<AssetInfo>(loaded);
}

const std::int32_t kScreenTrack = 1;
const std::int32_t kCameraTrack = 2;

// The plain path's frame: the screen where the layer's transform puts it, on black (no canvas:
// a picture of black at the output's size would cost 33 MB at 4K for nothing).
CompositorFramePlan plainPlan(std::int64_t index, double time, QSize outputSize,
    SourcePicture screen, const AffineTransform& t)
{
    CompositorFramePlan plan;
    plan.index = index;
    plan.time = time;
    plan.outputSize = outputSize;
    // Without a picture the plan keeps its default layout and no screen, and only the index, time
    // and output size are set.
    if (screen.isNull())
        return plan;
    plan.layout = CompositorFramePlan::Layout::standard;
    // Only the scale and offset of the transform are used, so rotation or shear would be ignored.
    // A 1920 × 1080 picture with a = d = 2, tx = −960 and ty = −540 becomes a 3840 × 2160
    // rectangle starting at (−960, −540). The size is read here, before the picture is moved into
    // the plan.
    plan.screenRect = QRectF(t.tx, t.ty, screen.width() * t.a, screen.height() * t.d);
    plan.screen = std::move(screen);
    return plan;
}

} // namespace

// Grows the canvas and never shrinks it, so the whole source fits. For 1920 × 1080, a ratio of 2
// gives 2160 × 1080 and a ratio of 1 gives 1920 × 1920. The negated comparisons send a zero,
// negative or NaN ratio back to the natural size.
platform::Size AdvancedVideoExporter::outputSize(
    platform::Size natural, std::optional<double> ratio)
{
    if (!ratio || !(*ratio > 0) || !(natural.height > 0))
        return natural;
    if (natural.width / natural.height < *ratio)
        return { natural.height * *ratio, natural.height };
    return { natural.width, natural.width / *ratio };
}

// Keyframes and zoom events do not count here: run() applies them as layer transforms on the plain
// path only. An enabled cursor overlay without recorded samples has nothing to draw and does not
// ask for the compositor either.
bool AdvancedVideoExporter::needsCompositor(const Request& r, bool hasCamera)
{
    const bool segments = r.metadata && !r.metadata->zoomSegments.empty();
    const bool cursor
        = r.cursorOverlaySettings.enabled && r.metadata && !r.metadata->cursorPositions.empty();
    return hasCamera || segments || cursor || r.backgroundEnabled;
}

// Missing metadata writes an empty segment list and a missing camera writes a 0 × 0 size, instead
// of skipping the fields. The record is shared between exports and could otherwise hold on to the
// values of an earlier one.
void AdvancedVideoExporter::writeLook(RoundedCameraCompositorSettings& s, const Request& r,
    std::optional<platform::Size> cameraNatural, platform::Size natural)
{
    s.takeExportLook(r);
    s.cameraSettings = r.cameraSettings;
    s.zoomSegments = r.metadata ? r.metadata->zoomSegments : std::vector<ZoomSegment> {};
    s.cameraNaturalSize = cameraNatural.value_or(platform::Size { 0, 0 });
    if (cameraNatural) {
        s.outputAspectRatio = r.outputAspectRatioName;
        s.originalVideoSize = natural;
        s.verticalStack = r.verticalStack;
    }
}

std::shared_ptr<ExportJob> AdvancedVideoExporter::exportVideo(
    Request request, ProgressHandler progressHandler, Completion completion)
{
    // The request is moved into the job's closure, so the work does not depend on the caller's
    // copy staying alive.
    return ExportJob::start<ExportResult>(
        [request = std::move(request)](ExportJob& job) { return run(request, job); },
        std::move(progressHandler), std::move(completion));
}

// Checks the inputs first and opens the writer last, so an unusable movie or camera ends the
// export before any output is opened. From markBegun() on, the outcome comes from the frame loop
// alone.
ExportResult AdvancedVideoExporter::run(const Request& r, ExportJob& job)
{
    using Kind = ExportError::Kind;
    const std::atomic<bool>& cancel = job.cancelFlag();

    const auto screenAsset = platform::Asset::make(r.screenAsset);
    if (!screenAsset)
        return ExportError::exporter(Kind::invalidAssets, "no movie was given");
    const auto screenFacts = facts(*screenAsset);
    if (const auto* problem = std::get_if<std::string>(&screenFacts))
        return ExportError::media(*problem);
    const AssetInfo& screenInfo = std::get<AssetInfo>(screenFacts);
    if (!screenInfo.hasVideo())
        return ExportError::exporter(
            Kind::invalidAssets, "\"" + r.screenAsset.string() + "\" has no video track");
    std::unique_ptr<AssetVideoReader> screen;
    std::unique_ptr<platform::AssetAudioMixReader> audio;
    try {
        screen = std::make_unique<AssetVideoReader>(*screenAsset, &cancel);
        audio = std::make_unique<platform::AssetAudioMixReader>(*screenAsset, &cancel);
    } catch (const std::runtime_error& error) {
        return ExportError::media(
            "Cannot read \"" + r.screenAsset.string() + "\": " + error.what());
    }
    // An unknown length counts as 0 seconds, and the check below refuses a frame count that is not
    // positive.
    const double duration = screenInfo.duration.isValid() ? screenInfo.duration.seconds() : 0;
    const std::int64_t frames = ExportZoom::frameCount(duration);
    const platform::Size natural = *screenInfo.naturalSize;
    // Written as negated comparisons so that a NaN size is refused along with zero and negative
    // ones.
    if (frames <= 0 || !(natural.width > 0) || !(natural.height > 0))
        return ExportError::exporter(Kind::invalidAssets, "the movie has no length or no picture");
    const platform::Size render = outputSize(natural, r.outputAspectRatio);

    // A camera movie without video is left out; one that cannot be read fails.
    std::unique_ptr<AssetVideoReader> camera;
    AssetInfo cameraInfo;
    if (r.cameraAsset) {
        if (const auto cameraAsset = platform::Asset::make(*r.cameraAsset)) {
            const auto cameraFacts = facts(*cameraAsset);
            if (const auto* problem = std::get_if<std::string>(&cameraFacts))
                return ExportError::media(*problem);
            cameraInfo = std::get<AssetInfo>(cameraFacts);
            if (cameraInfo.hasVideo()) {
                try {
                    camera = std::make_unique<AssetVideoReader>(*cameraAsset, &cancel);
                } catch (const std::runtime_error& error) {
                    return ExportError::media(
                        "Cannot read \"" + r.cameraAsset->string() + "\": " + error.what());
                }
            }
        }
    }
    // Taken before the reader is moved into its frame cursor below, after which the pointer is
    // null.
    const bool hasCamera = camera != nullptr;
    const double cameraLength = cameraInfo.duration.isValid() ? cameraInfo.duration.seconds() : 0;
    // The camera ends with the shorter movie, and an unknown camera length falls back to the
    // screen's. With a 10 s screen, a camera of 8 s ends at 8, one of 12 s at 10, and one of
    // unknown length at 10.
    const double cameraEnd
        = hasCamera ? std::min(duration, cameraLength > 0 ? cameraLength : duration) : 0;
    const platform::Size cameraNatural = hasCamera ? *cameraInfo.naturalSize : platform::Size {};

    SourceFrameCursor screenFrames(std::move(screen), duration);
    std::optional<SourceFrameCursor> cameraFrames;
    if (hasCamera)
        cameraFrames.emplace(std::move(camera), cameraEnd);

    // The writer and the plain path share this whole-pixel size; the compositor is given the
    // unrounded render size it comes from.
    const QSize outputPixels = RoundedCameraCompositor::outputSizeFor(render);
    std::unique_ptr<RoundedCameraCompositor> compositor;
    VideoLayerInstruction layer;
    if (needsCompositor(r, hasCamera)) {
        // The look goes into the shared record; this export renders from its own copy.
        auto look
            = RoundedCameraCompositorSettings::writeShared([&](RoundedCameraCompositorSettings& s) {
                  writeLook(s, r, hasCamera ? std::optional(cameraNatural) : std::nullopt, natural);
              });
        compositor = std::make_unique<RoundedCameraCompositor>(std::move(look), render);
    } else {
        // The base transform from time 0, set before any zoom is applied to the layer. A 1920 ×
        // 1080 source on a 1920 × 1920 canvas gets tx = 0 and ty = 420. Keyframes win over zoom
        // events, and the events are used only when there are no keyframes.
        AffineTransform centring;
        centring.tx = (render.width - natural.width) / 2;
        centring.ty = (render.height - natural.height) / 2;
        layer.setTransform(centring, 0);
        if (r.metadata) {
            if (!r.metadata->zoomKeyframes.empty())
                ExportZoom::applyZoomKeyframes(layer, r.metadata->zoomKeyframes,
                    r.metadata->cursorPositions, duration, render, natural);
            else
                ExportZoom::applyZoomInstructions(
                    layer, r.metadata->zoomEvents, duration, render, natural);
        }
    }

    const bool withAudio = audio->trackCount() > 0;
    std::unique_ptr<ExportMovieWriter> writer;
    try {
        writer = std::make_unique<ExportMovieWriter>(r.outputURL,
            ExportMovieWriter::Options { .width = outputPixels.width(),
                .height = outputPixels.height(),
                .withAudio = withAudio,
                .container = platform::ContainerType::mpeg4,
                .preset = r.encoderPreset });
    } catch (const platform::AssetWriterError& error) {
        return ExportError::exporter(Kind::exportFailed, error.what());
    }

    // Sound: the mix of every track, as long as the picture.
    const std::int64_t samples
        = frames * (ExportMovieWriter::kAudioRate / ExportMovieWriter::kFrameRate);
    ExportFrameLoop::Sound sound;
    if (withAudio) {
        // Refers to locals of run() and must not be called after it returns. It stays empty when
        // the movie has no audio, matching the writer's withAudio option.
        sound = [&]() -> std::optional<std::string> {
            std::int64_t position = 0;
            const bool read = audio->read(0, samples, [&](platform::AudioPCMBufferRef chunk) {
                // Read before the chunk is moved into the writer, since the position of the next
                // chunk depends on it.
                const std::int64_t length = chunk->frameLength;
                if (!writer->appendAudio(position, std::move(chunk), &cancel))
                    return false;
                position += length;
                return true;
            });
            // A read cut short by a cancel is not reported as a sound failure.
            if (read || cancel.load())
                return std::nullopt;
            // The reader's own error comes first. If the writer refused a chunk, the reader may
            // have none, so the writer's is asked next, and a fixed text is the last resort.
            return audio->error().value_or(writer->error().value_or("The sound could not be read"));
        };
    }

    std::vector<std::int32_t> trackIDs { kScreenTrack };
    if (hasCamera)
        trackIDs.push_back(kCameraTrack);
    // Called with a frame index, it fetches the pictures for that index's time. The frame cursors
    // keep their errors instead of throwing, so each is checked right after frameAt() and thrown
    // from here as a runtime_error.
    const auto planner = [&](std::int64_t index) -> std::optional<CompositorFramePlan> {
        const double t = ExportZoom::frameTime(index);
        SourcePicture picture(screenFrames.frameAt(t));
        if (screenFrames.error())
            throw std::runtime_error(*screenFrames.error());
        if (!compositor)
            return plainPlan(index, t, outputPixels, std::move(picture), layer.transformAt(t));
        // Stays a null picture when there is no camera.
        SourcePicture cameraPicture;
        if (cameraFrames) {
            cameraPicture = SourcePicture(cameraFrames->frameAt(t));
            if (cameraFrames->error())
                throw std::runtime_error(*cameraFrames->error());
        }
        return compositor->plan(index, t, picture, cameraPicture, trackIDs);
    };
    // The movie is being written: whatever happens now, the progress ends at 1.0.
    job.markBegun();
    // An empty result means every step succeeded; otherwise a cancel and a failure are told apart
    // here.
    if (const auto stop
        = ExportFrameLoop::run(job, *writer, r.workers, frames, planner, sound, samples))
        return stop->cancelled ? ExportError::cancelled()
                               : ExportError::exporter(Kind::exportFailed, stop->message);
    return r.outputURL;
}

} // namespace qv

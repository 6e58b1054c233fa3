#pragma once
// The trimmer's four exports, acting on its model: the edited export (the export button), the
// merged export ("Export Merged"), the trimmed export (the player's trimming) and the
// per-segment export (cut mode). Each checks what it needs at once (a failure answers before
// the call returns and changes nothing), sets `isExporting` and `exportProgress`, names its
// file beside the source, and ends with one completion on the main thread after resetting the
// model's export state. The model keeps the running export, so its cancelExport() stops it:
// the partial file goes and the completion receives the exporter's `cancelled`.
//
// A model that goes away while its export runs receives nothing more; the caller's
// completion is still called.
//
// Thread: main thread (the calls, the model's writes and the completions).

#include "editing/OutputRatio.h"
#include "editing/VideoTrimmerViewModel.h"
#include "export/AdvancedVideoExporter.h"
#include "export/ExportError.h"
#include "model/CameraExportSettings.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace qv {

struct VideoTrimmerExports {
    struct EditedOptions {
        CameraExportSettings cameraSettings = CameraExportSettings::defaultSettings();
        // Off: the export draws no camera, even when the recording has one.
        bool includeCamera = true;
        double videoPadding = 120.0;
        double videoCornerRadius = 28.0;
        OutputAspectRatio outputAspectRatio = OutputAspectRatio::original;
        bool verticalStack = false;
        double screenShadowOpacity = 0.4;
        double screenShadowRadius = 30.0;
        double cameraShadowOpacity = 0.3;
        double cameraShadowRadius = 8.0;
    };
    struct MergedOptions {
        double videoPadding = 120.0;
        double videoCornerRadius = 28.0;
        double screenShadowOpacity = 0.4;
        double screenShadowRadius = 30.0;
        double cameraShadowOpacity = 0.3;
        double cameraShadowRadius = 8.0;
    };

    static void exportAdvancedVideo(VideoTrimmerViewModel& model, const EditedOptions& options,
        std::function<void(ExportResult)> completion);
    // What the edited export of the model with these options asks of the exporter, but the
    // output file: its movies, the metadata completed with the model's zoom, and the look.
    // Without `withCursorSamples` the metadata has no cursor samples (an hour's are 4 MB): for a
    // caller that keeps its own of the model's.
    static AdvancedVideoExporter::Request editedRequest(const VideoTrimmerViewModel& model,
        const EditedOptions& options, bool withCursorSamples = true);
    static void exportMergedVideo(VideoTrimmerViewModel& model, const MergedOptions& options,
        std::function<void(ExportResult)> completion);
    static void exportTrimmedVideo(
        VideoTrimmerViewModel& model, std::function<void(ExportResult)> completion);
    static void exportSegments(
        VideoTrimmerViewModel& model, std::function<void(SegmentsExportResult)> completion);
    // Makes exportTrimmedVideo() the model's trimmed export, the one its built-in trimming ends
    // in; failures reach the model as media errors of the same domain, code and message.
    static void install(VideoTrimmerViewModel& model);

    // Output names beside `source`: "<name> (Edited <date>).mp4", "<name> (Merged <date>).<ext>",
    // "<name> (Cropped in <date>).<ext>" and "<name> - Part <n>.<ext>", the extension (the
    // source's) in lower case, the date as "yyyy-MM-dd HH.mm.ss" in local time. The screen movie
    // of a recording package (".screen.mov") is named by its package and its exports lie beside
    // the package: "<folder>/Recording-… (Edited <date>).mp4". An export whose dated name is
    // taken (a second export within the same second) writes "<name> (... <date>) (2).<ext>".
    static std::filesystem::path editedFile(
        const std::filesystem::path& source, std::chrono::system_clock::time_point now);
    static std::filesystem::path mergedFile(
        const std::filesystem::path& source, std::chrono::system_clock::time_point now);
    static std::filesystem::path croppedFile(
        const std::filesystem::path& source, std::chrono::system_clock::time_point now);
    static std::filesystem::path partFile(const std::filesystem::path& source, int part);
    // What a file manager shows for the recording whose movie is `source`: the package for a
    // package's screen movie, else the movie. Its exports lie beside it.
    static std::filesystem::path recordingItem(const std::filesystem::path& source);
    // The source's extension in lower case, without its dot.
    static std::string lowerExtension(const std::filesystem::path& source);
};

} // namespace qv

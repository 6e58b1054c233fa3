#pragma once
// The edited export: a recording's screen movie, with its camera movie and metadata, written as
// an MPEG-4 movie with the look chosen in the trimmer. The frames go through the compositor
// when the recording has a camera, zoom segments, a recorded cursor to draw, or the background
// on; otherwise they take the plain path: the screen centred on black in the render size, with
// the keyframe or click zoom as a step function of transforms. Every audio track of the screen
// movie is mixed into the one AAC track; a movie without audio is exported without.
//
// The export writes its look into the shared compositor settings and renders from its own copy
// of them, so two exports may run at once. It runs as an ExportJob: progress about every 0.1 s
// (muxed frames), a cancel that stops it and removes the partial file, and one result on the
// main thread.
//
// Thread: exportVideo() on the main thread; the work on the job's thread.

#include "export/ExportError.h"
#include "export/ExportJob.h"
#include "export/RoundedCameraCompositorSettings.h"
#include "model/BackgroundSettings.h"
#include "model/CameraExportSettings.h"
#include "model/CursorOverlaySettings.h"
#include "model/RecordingMetadata.h"
#include "platform/core/Geometry.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv {

class AdvancedVideoExporter {
public:
    struct Request {
        std::filesystem::path screenAsset;
        std::optional<std::filesystem::path> cameraAsset;
        std::optional<RecordingMetadata> metadata;
        CameraExportSettings cameraSettings = CameraExportSettings::defaultSettings();
        CursorOverlaySettings cursorOverlaySettings = CursorOverlaySettings::defaultSettings();
        std::optional<BackgroundSettings> backgroundSettings;
        bool backgroundEnabled = false;
        double videoPadding = 120.0;
        double videoCornerRadius = 28.0;
        // The output's width over height; none keeps the source's shape.
        std::optional<double> outputAspectRatio;
        std::string outputAspectRatioName = "Original";
        bool verticalStack = false;
        double screenShadowOpacity = 0.4;
        double screenShadowRadius = 30.0;
        double cameraShadowOpacity = 0.3;
        double cameraShadowRadius = 8.0;
        std::filesystem::path outputURL;
        std::string encoderPreset = "veryfast";
        int workers = 0; // compositor workers; 0 picks from the cores
    };

    using ProgressHandler = std::function<void(double)>;
    using Completion = std::function<void(ExportResult)>;

    // Starts the export and returns its job at once. ("export" is a keyword.)
    static std::shared_ptr<ExportJob> exportVideo(
        Request request, ProgressHandler progressHandler, Completion completion);
    // The export's work, on the calling thread (the job's).
    static ExportResult run(const Request& request, ExportJob& job);

    // The canvas for a source: the source's own size, or grown in one dimension to the ratio.
    static platform::Size outputSize(platform::Size natural, std::optional<double> ratio);
    // Whether the frames need the compositor.
    static bool needsCompositor(const Request& request, bool hasCamera);
    // Writes the look of `request` into the compositor's settings `look`: with a camera of
    // `cameraNatural` pixels when it has one, for a screen of `natural` pixels.
    static void writeLook(RoundedCameraCompositorSettings& look, const Request& request,
        std::optional<platform::Size> cameraNatural, platform::Size natural);
};

} // namespace qv

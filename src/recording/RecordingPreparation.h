#pragma once
// Builds everything one recording needs before any capture starts, off the main thread: the
// screen engine with its content filter and stream, the microphone, and either one movie
// writer already writing, a recording package whose screen and camera writers are writing
// (the coordinator hands the camera engine its writer once it installs the result), or the
// audio-only recorder; plus the window pump's decision and the timing of each step. And the
// companions it uses: device lookups by the names the settings keep, the writer configuration, the
// H.264 check and the file name.
//
// A preparation that fails part way leaves nothing behind: the writers it started are
// cancelled, which removes only the files and folders this preparation created, and the
// camera it set up is closed (a prewarmed camera handed in stays running, untouched).
//
// Thread: prepareEngines runs on a worker thread (the coordinator awaits it); it touches no
// state of the coordinator. The other operations run on any thread.

#include "capture/AudioCaptureEngine.h"
#include "capture/CameraCaptureEngine.h"
#include "capture/ScreenCaptureEngine.h"
#include "model/RecordingConfiguration.h"
#include "model/RecordingMode.h"
#include "platform/core/CaptureDevice.h"
#include "platform/core/ShareableContent.h"
#include "platform/x11/StreamConfiguration.h"
#include "recording/RecordingPreparationTiming.h"
#include "writing/AudioOnlyRecorder.h"
#include "writing/LayerRecordingManager.h"
#include "writing/MediaWriter.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

struct RecordingPreparation {
    struct Result {
        std::shared_ptr<ScreenCaptureEngine> screenEngine;
        std::shared_ptr<AudioCaptureEngine> audioEngine;
        std::shared_ptr<MediaWriter> mediaWriter;
        std::shared_ptr<CameraCaptureEngine> cameraEngine;
        std::shared_ptr<LayerRecordingManager> layerRecordingManager;
        std::shared_ptr<AudioOnlyRecorder> audioOnlyRecorder;
        // Content this preparation had to load itself (none was handed in).
        std::optional<platform::ShareableContentSnapshot> shareableContent;
        bool shouldUseWindowPump = false;
        int pumpFrameRate = 60;
        std::vector<RecordingPreparationTiming> preparationTimings;
        // The camera device the result's camera engine records, when it was built here or was
        // the prewarmed one.
        std::optional<std::string> cameraDeviceName;
    };

    // Throws the failing step's error unchanged (RecordingError, the writers', the camera's,
    // the package's); nothing it built survives a failure.
    static Result prepareEngines(const RecordingMode& mode,
        const RecordingConfiguration& configuration,
        std::optional<platform::ShareableContentSnapshot> cachedContent,
        std::shared_ptr<CameraCaptureEngine> prewarmedCamera,
        std::optional<std::string> prewarmedCameraDeviceName);

    // Cancels the writers and recorders of a result that will not record (a cancelled
    // preparation), removing the files and folders they created, and closes its camera unless
    // it is `keepCamera` (the prewarmed one, which is left untouched).
    static void discard(Result& result, const std::shared_ptr<CameraCaptureEngine>& keepCamera);

    // What can be captured now: displays, on-screen windows (desktop windows kept) and their
    // applications. Throws the X layer's error when the server can't be reached.
    static platform::ShareableContentSnapshot loadShareableContent();

    // None for an absent name or "default" (the default microphone is then recorded);
    // otherwise the first microphone whose shown name, else whose identifier, equals the name.
    static std::optional<platform::CaptureDevice> getMicrophoneDevice(
        const std::optional<std::string>& name);
    // The default camera for an absent name or "default"; otherwise the first camera whose
    // shown name equals the name, else the default camera. None only without any camera.
    static std::optional<platform::CaptureDevice> resolveCameraDevice(
        const std::optional<std::string>& name);

    // The screen or main movie's writer configuration. Throws RecordingError
    // (invalidConfiguration "Screen capture not configured") for a mode with video without a
    // stream configuration.
    static MediaWriter::WriterConfiguration buildWriterConfiguration(
        const RecordingConfiguration& configuration, const RecordingMode& mode,
        const std::optional<platform::StreamConfiguration>& streamConfig,
        const std::filesystem::path& outputURL);
    // Whether the H.264 encoder the recording will use (VA-API, else libx264) opens at this
    // size; throws RecordingError (invalidConfiguration) when it does not.
    static void validateEncoderSupport(int64_t width, int64_t height, int64_t frameRate = 30);
    // "Recording at <date>.<format>" ("Audio Recording at " for audio-only) in the output
    // folder; a name already taken gets " (2)", " (3)", ... before the extension.
    static std::filesystem::path generateOutputURL(const RecordingConfiguration& configuration);
};

} // namespace qv

/*
 * Turns a recording's settings into engines and writers that are ready to run: content, filter,
 * stream, first grab, microphone, then writers. prepareEngines is the path through it; it draws on
 * the other operations for device choices, writer settings, a size check and a file name. Whatever
 * would need undoing is kept in one Result, so that when a step throws, discard can take back what
 * was reached before the error goes on to the caller. An audio-only mode branches off at the start
 * and touches neither screen nor camera. Step timings are collected along the way and handed over
 * with a successful Result.
 */
#include "recording/RecordingPreparation.h"

#include "model/Constants.h"
#include "model/RecordingError.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"
#include "platform/core/HostClock.h"
#include "platform/core/MainThread.h"
#include "platform/writer/EncoderProbe.h"
#include "platform/x11/ShareableContentProvider.h"
#include "recording/RecordingLogging.h"
#include "services/ScreenRecordingPermission.h"
#include "writing/AlphaChannelRecorder.h"
#include "writing/UniqueLocation.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <future>

namespace qv {

using platform::CaptureDevice;

namespace {

// Both spellings of "no particular device" count as the default: a setting that was never made and
// the literal word "default".
bool isDefaultName(const std::optional<std::string>& name)
{
    return !name || *name == "default";
}

// Times the steps of one preparation on the monotonic clock.
class PhaseClock {
public:
    void mark(const std::string& name)
    {
        // The clock is read once, so both numbers of a step belong to the same instant. Steps
        // finished 5 ms and 12 ms after the start are kept as 5/5 and 7/12 (since the step before,
        // since the start).
        const int64_t now = platform::HostClock::nowNanoseconds();
        m_timings.push_back({ name, static_cast<double>(now - m_last) / 1e6,
            static_cast<double>(now - m_start) / 1e6 });
        m_last = now;
    }
    // Empties the clock by moving the list out, so it is called once, right before the result is
    // returned.
    std::vector<RecordingPreparationTiming> take() { return std::move(m_timings); }

private:
    int64_t m_start = platform::HostClock::nowNanoseconds();
    // Copies m_start, which must therefore stay declared above it: members are initialised in
    // declaration order.
    int64_t m_last = m_start;
    std::vector<RecordingPreparationTiming> m_timings;
};

// Runs on the main thread and carries the outcome to the waiting worker through the promise. The
// shared pointer is a parameter by value, so the coroutine's own copy keeps the promise alive
// while it is suspended.
QCoro::Task<> askForScreenPermission(std::shared_ptr<std::promise<void>> answer)
{
    // Both outcomes must settle the promise. An exception that escaped here without being stored
    // would leave the worker without its answer.
    try {
        co_await ScreenRecordingPermission::ensureAuthorized(true);
        answer->set_value();
    } catch (...) {
        answer->set_exception(std::current_exception());
    }
}

// The screen-recording permission from a worker: asking may show windows, which happens on the
// main thread while this one waits.
void ensureScreenPermissionFromWorker()
{
    if (ScreenRecordingPermission::isAuthorized())
        return;
    // Waiting below would block the very thread that has to run the question, a deadlock, so a
    // call from the main thread fails at once as permission denied.
    if (platform::isMainThread())
        throw RecordingError::permissionDenied(PermissionType::screenRecording);
    auto answer = std::make_shared<std::promise<void>>();
    auto asked = answer->get_future();
    platform::runOnMain([answer] { askForScreenPermission(answer); });
    // Blocks until the question is settled, and rethrows here, on the worker, whatever the
    // coroutine stored as its failure.
    asked.get();
}

// One set of audio settings for the main movie, the screen layer and the camera layer, so that
// their sound is encoded alike.
MediaWriter::WriterConfiguration::AudioSettings standardAudioSettings()
{
    MediaWriter::WriterConfiguration::AudioSettings audio;
    audio.sampleRate = Constants::defaultSampleRate;
    audio.channelCount = Constants::defaultChannelCount;
    audio.bitRate = 128000;
    audio.format = MediaWriter::WriterConfiguration::AudioSettings::AudioFormat::aac;
    return audio;
}

// Used for the screen and the camera movies alike, so that both carry the same colour description.
MediaWriter::WriterConfiguration::VideoSettings::ColorSpaceSettings rec709()
{
    return { "ITU_R_709_2", "ITU_R_709_2", "ITU_R_709_2" };
}

} // namespace

platform::ShareableContentSnapshot RecordingPreparation::loadShareableContent()
{
    platform::ShareableContentOptions options;
    options.onScreenWindowsOnly = true;
    options.excludeDesktopWindows = false;
    options.ownBundleIdentifier = Constants::bundleIdentifier();
    options.ownApplicationName = std::string(Constants::WindowTitle::modeSelection);
    return platform::ShareableContentProvider::load(options);
}

// An unknown name ends in the same empty answer as "default", so a microphone that has been
// unplugged since it was chosen is not reported as an error here; the caller passes the empty
// device on to the microphone setup.
std::optional<CaptureDevice> RecordingPreparation::getMicrophoneDevice(
    const std::optional<std::string>& name)
{
    if (isDefaultName(name))
        return std::nullopt;
    const auto microphones = AudioCaptureEngine().getAvailableMicrophones();
    // The whole list is searched by shown name before any identifier is looked at, so a match by
    // name wins even over a device earlier in the list whose identifier is equal.
    for (const auto& device : microphones)
        if (device.localizedName == *name)
            return device;
    for (const auto& device : microphones)
        if (device.uniqueID == *name)
            return device;
    return std::nullopt;
}

// Unlike the microphone lookup, this one doesn't compare identifiers, and a name that matches
// nothing gives the default camera itself instead of an empty answer. An empty answer therefore
// means that there is no camera to record.
std::optional<CaptureDevice> RecordingPreparation::resolveCameraDevice(
    const std::optional<std::string>& name)
{
    if (isDefaultName(name))
        return CameraCaptureEngine::defaultCamera();
    for (const auto& device : CameraCaptureEngine::discoverCameras())
        if (device.localizedName == *name)
            return device;
    return CameraCaptureEngine::defaultCamera();
}

MediaWriter::WriterConfiguration RecordingPreparation::buildWriterConfiguration(
    const RecordingConfiguration& configuration, const RecordingMode& mode,
    const std::optional<platform::StreamConfiguration>& streamConfig,
    const std::filesystem::path& outputURL)
{
    MediaWriter::WriterConfiguration writer;
    writer.outputURL = outputURL;
    writer.outputFormat = configuration.outputFormat;
    // For a mode without video the video settings stay empty, which is why callers test
    // videoSettings before they read a size from it.
    if (mode.hasVideo()) {
        if (!streamConfig)
            throw RecordingError::invalidConfiguration("Screen capture not configured");
        const bool wantsAlpha
            = configuration.studioConfig && configuration.studioConfig->enableAlphaChannel;
        // Stays empty when no alpha is wanted, when it isn't supported, or when no codec is
        // recommended. The alpha flag below follows this value and not the wish alone, so the flag
        // is never set without a codec.
        std::optional<AlphaVideoCodec> alphaCodec;
        if (wantsAlpha) {
            // A recording takes an alpha channel only in HEVC; elsewhere it records without.
            if (AlphaChannelRecorder::isAlphaChannelSupported()) {
                alphaCodec = AlphaChannelRecorder::recommendedAlphaCodec();
                platform::consoleLine("🎨 Alpha channel recording enabled with codec: "
                    + std::string(alphaCodec ? displayName(*alphaCodec) : "none"));
            } else {
                platform::consoleLine(
                    "⚠️ Alpha channel not supported, falling back to standard recording");
            }
        }
        MediaWriter::WriterConfiguration::VideoSettings video;
        video.width = streamConfig->width;
        video.height = streamConfig->height;
        // Keeps the movie's rate within 15 to 60 frames per second: a setting of 5 becomes 15, 30
        // stays, and 120 becomes 60.
        video.frameRate = std::min(60, std::max(15, configuration.frameRate));
        video.codec = configuration.encoder;
        video.quality = configuration.videoQuality;
        video.colorSpace = rec709();
        video.hasAlphaChannel = wantsAlpha && alphaCodec.has_value();
        video.alphaCodec = alphaCodec;
        writer.videoSettings = video;
    }
    writer.audioSettings = standardAudioSettings();
    writer.separateAudioTracks = false;
    return writer;
}

void RecordingPreparation::validateEncoderSupport(int64_t width, int64_t height, int64_t frameRate)
{
    // Tested first because the casts to int below are lossless only within this range; the ||
    // skips the probe for a size that doesn't fit. A zero or negative size is thus refused with
    // the same error as one the encoder can't open.
    const bool fits = width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX;
    if (!fits
        || !platform::EncoderProbe::canEncode(platform::VideoCodecType::h264,
            static_cast<int>(width), static_cast<int>(height),
            static_cast<int>(std::clamp<int64_t>(frameRate, 1, 1000))))
        throw RecordingError::invalidConfiguration(
            "H.264 hardware encoder doesn't support this resolution (" + std::to_string(width) + "x"
            + std::to_string(height)
            + "). Try using H.265 encoder or lower resolution/frame rate.");
}

// The prefix goes by the mode inside the configuration, since no separate mode is passed in here.
std::filesystem::path RecordingPreparation::generateOutputURL(
    const RecordingConfiguration& configuration)
{
    const std::string prefix
        = configuration.mode.isAudioOnly() ? "Audio Recording at " : "Recording at ";
    const std::string stem
        = prefix + platform::formattedForFilename(std::chrono::system_clock::now());
    // Two recordings started in the same second must not share a file.
    return unusedFilePath(configuration.outputDirectory, stem,
        "." + std::string(rawValue(configuration.outputFormat)));
}

// Works on a Result in whatever state it was left: each member is tested before use, so a
// preparation that failed early and a finished one that won't record are both handled.
void RecordingPreparation::discard(
    Result& result, const std::shared_ptr<CameraCaptureEngine>& keepCamera)
{
    if (result.audioOnlyRecorder)
        result.audioOnlyRecorder->cancel();
    // With layers, mediaWriter is the manager's own screen writer, so cancelling the manager
    // covers it; the else keeps it from being cancelled a second time.
    if (result.layerRecordingManager)
        result.layerRecordingManager->cancel(); // both writers and the package folder
    else if (result.mediaWriter)
        result.mediaWriter->cancel(); // removes the movie it created
    // A camera of the preparation's own is closed; the prewarmed one was never given a writer
    // (the coordinator does that once it installs a result), so it is left as it is: a newer
    // preparation may be using it by now.
    if (result.cameraEngine && result.cameraEngine != keepCamera) {
        // Capture is stopped before the engine is cleaned up, so that no camera is being read
        // while it is taken apart.
        result.cameraEngine->stopCapture();
        result.cameraEngine->cleanup();
    }
}

RecordingPreparation::Result RecordingPreparation::prepareEngines(const RecordingMode& mode,
    const RecordingConfiguration& configuration,
    std::optional<platform::ShareableContentSnapshot> cachedContent,
    std::shared_ptr<CameraCaptureEngine> prewarmedCamera,
    std::optional<std::string> prewarmedCameraDeviceName)
{
    PhaseClock clock;
    // Declared outside the try so that the catch block can still reach what was built.
    Result result;
    try {
        // Audio-only recordings need no screen content, no screen permission and no movie writer.
        // System audio and microphone share one engine here, and either may be switched off.
        if (mode.isAudioOnly()) {
            result.audioOnlyRecorder = std::make_shared<AudioOnlyRecorder>(configuration);
            result.audioOnlyRecorder->prepareRecording();
            clock.mark("audioOnly.recorder.prepare");
            result.audioEngine = std::make_shared<AudioCaptureEngine>();
            if (configuration.recordSystemAudio) {
                // The setup reports failure by returning false. Throwing turns that into the
                // common failure path, which cancels the recorder prepared above.
                if (!result.audioEngine->setupSystemAudioCapture())
                    throw RecordingError::captureDeviceUnavailable();
                clock.mark("audioOnly.systemAudio.setup");
            }
            if (configuration.recordMicrophone) {
                const auto device = getMicrophoneDevice(configuration.microphoneDevice);
                if (!result.audioEngine->setupMicrophoneCapture(device, configuration.enableAEC))
                    throw RecordingError::captureDeviceUnavailable();
                clock.mark("audioOnly.microphone.setup");
            }
            result.preparationTimings = clock.take();
            return result;
        }

        result.screenEngine = std::make_shared<ScreenCaptureEngine>();
        clock.mark("screenEngine.create");
        platform::ShareableContentSnapshot content;
        if (cachedContent) {
            // The caller's content is moved rather than copied. This path asks for no screen
            // permission; only loading the content here does.
            content = std::move(*cachedContent);
            clock.mark("shareableContent.useCached");
        } else {
            platform::consoleLine(
                "⚠️ RecordingPreparation loaded shareable content fallback; expected "
                "prepareRecording to pass cached content");
            // Has to come before the load, which reads the screen's content. It may hold this
            // worker until the user has answered.
            ensureScreenPermissionFromWorker();
            content = loadShareableContent();
            // Also handed back in the result, so that the caller can tell that a load took place
            // and can keep the content.
            result.shareableContent = content;
            clock.mark("shareableContent.fallbackLoad");
        }
        // The engine must know the content before createFilter is asked to build a filter for the
        // mode.
        result.screenEngine->setAvailableContent(content);
        const auto filter = result.screenEngine->createFilter(mode, configuration);
        clock.mark("screenFilter.create");

        // The capture stream carries system audio only when no microphone is recorded. System
        // audio alone gives true; with both switched on it is false, as it is with neither.
        const bool streamAudio = configuration.recordSystemAudio && !configuration.recordMicrophone;
        platform::consoleLine("🎚️ Audio configuration:");
        platform::consoleLine(
            std::string("   System audio: ") + platform::boolText(configuration.recordSystemAudio));
        platform::consoleLine(
            std::string("   Microphone: ") + platform::boolText(configuration.recordMicrophone));
        platform::consoleLine(std::string("   Capturing system audio from the capture stream: ")
            + platform::boolText(streamAudio));
        result.screenEngine->configureStream(filter, configuration.mode, configuration.resolution,
            configuration.frameRate, configuration.showCursor, configuration.backgroundColor,
            streamAudio);
        clock.mark("screenStream.configure");
        // The first grab costs far more than a frame's slot: paid here, the recording holds
        // the screen from the moment it shows as started.
        result.screenEngine->prepareCapture();
        clock.mark("screenCapture.prepare");

        if (configuration.recordMicrophone) {
            auto microphone = std::make_shared<AudioCaptureEngine>();
            const auto device = getMicrophoneDevice(configuration.microphoneDevice);
            if (!microphone->setupMicrophoneCapture(device, configuration.enableAEC))
                throw RecordingError::captureDeviceUnavailable();
            // Stored only once the setup has succeeded; if it fails, the local engine is simply
            // released.
            result.audioEngine = std::move(microphone);
            clock.mark("microphone.setup");
        }

        const bool windowMode = mode.kind() == RecordingMode::Kind::window
            || mode.kind() == RecordingMode::Kind::windows;
        if (windowMode) {
            // Windows are pumped only when click-to-zoom is on. For other modes both pump fields
            // keep their defaults.
            result.shouldUseWindowPump
                = configuration.studioConfig && configuration.studioConfig->enableClickToZoom;
            // Only an upper limit applies here: 120 becomes 60, while 10 stays 10.
            result.pumpFrameRate = std::min(60, configuration.frameRate);
        }

        // Read after configureStream, because the writer takes the movie's width and height from
        // it.
        const auto stream = result.screenEngine->configuration();
        // Recording the camera always leads to a package, even with separate layers switched off,
        // because the camera gets a movie of its own.
        const bool useLayers
            = (configuration.studioConfig && configuration.studioConfig->enableSeparateLayers)
            || configuration.recordCamera;
        if (useLayers) {
            platform::consoleLine("📦 Initializing separate layer recording...");
            auto manager = std::make_shared<LayerRecordingManager>();
            // Stored before the package is created, so that a failure in any later step lets
            // discard cancel the manager and with it the folder.
            result.layerRecordingManager = manager;
            const auto package = manager->createRecordingPackage(configuration.outputDirectory);
            clock.mark("layerPackage.create");
            const auto screenConfig
                = buildWriterConfiguration(configuration, mode, stream, package.screenVideoURL);
            clock.mark("screenWriterConfig.build");
            // Checked before the writers start, so an impossible H.264 size fails with a message
            // that names the size and suggests a way out.
            if (screenConfig.videoSettings && configuration.encoder == VideoEncoder::h264)
                validateEncoderSupport(screenConfig.videoSettings->width,
                    screenConfig.videoSettings->height, screenConfig.videoSettings->frameRate);

            std::optional<MediaWriter::WriterConfiguration> cameraConfig;
            std::shared_ptr<CameraCaptureEngine> camera;
            if (configuration.recordCamera) {
                if (const auto device = resolveCameraDevice(configuration.cameraDevice)) {
                    // This is the name from the settings, not that of the device found. A camera
                    // prewarmed under "default" is reused for an absent name or "default", but not
                    // when the same camera is asked for by its own name.
                    const std::string wanted = configuration.cameraDevice.value_or("default");
                    if (prewarmedCamera && prewarmedCameraDeviceName
                        && *prewarmedCameraDeviceName == wanted) {
                        camera = prewarmedCamera;
                        clock.mark("camera.usePrewarmed");
                    } else {
                        camera = std::make_shared<CameraCaptureEngine>();
                        result.cameraEngine = camera; // closed again should a later step fail
                        camera->setupCamera(*device);
                        clock.mark("camera.setup");
                    }
                    result.cameraEngine = camera;
                    result.cameraDeviceName = wanted;
                    // An engine that doesn't know its picture size yet gets 1280 by 720; the lines
                    // below also keep each side at 2 pixels or more.
                    const auto size = camera->activeVideoDimensions().value_or(
                        CameraCaptureEngine::VideoDimensions { 1280, 720 });
                    MediaWriter::WriterConfiguration::VideoSettings video;
                    video.width = std::max<int64_t>(2, size.width);
                    video.height = std::max<int64_t>(2, size.height);
                    video.frameRate = std::min(60, configuration.frameRate);
                    video.codec = configuration.encoder;
                    video.quality = configuration.videoQuality;
                    video.colorSpace = rec709();
                    MediaWriter::WriterConfiguration config;
                    // Should the package name no camera file, the movie goes to a hidden file
                    // inside the package folder.
                    config.outputURL
                        = package.cameraVideoURL.value_or(package.packageURL / ".camera.mov");
                    config.outputFormat = configuration.outputFormat;
                    config.videoSettings = video;
                    config.audioSettings = standardAudioSettings();
                    config.separateAudioTracks = false;
                    cameraConfig = config;
                    clock.mark("cameraWriterConfig.build");
                } else {
                    // Not an error: cameraConfig stays empty, and the recording goes on with the
                    // screen layer alone.
                    platform::consoleLine(
                        "ℹ️ No camera available; camera layer will be skipped");
                }
            }
            // From here on files are being written. An empty cameraConfig tells the manager that
            // there is no camera layer.
            manager->startLayerRecording(screenConfig, cameraConfig, screenConfig.audioSettings);
            clock.mark("layerRecording.startWriters");
            if (camera && !manager->getCameraWriter())
                platform::consoleLine(
                    "⚠️ Camera writer not available after startLayerRecording");
            // The result then offers its main writer in the same place with or without layers.
            result.mediaWriter = manager->getScreenWriter();
            platform::consoleLine("✅ Separate layer recording initialized");
        } else {
            auto writer = std::make_shared<MediaWriter>();
            clock.mark("mediaWriter.create");
            const auto url = generateOutputURL(configuration);
            const auto writerConfig = buildWriterConfiguration(configuration, mode, stream, url);
            clock.mark("mediaWriterConfig.build");
            if (writerConfig.videoSettings && configuration.encoder == VideoEncoder::h264)
                validateEncoderSupport(writerConfig.videoSettings->width,
                    writerConfig.videoSettings->height, writerConfig.videoSettings->frameRate);
            // Configuring comes before startWriting, which relies on the output file and formats
            // set here.
            writer->configure(writerConfig);
            clock.mark("mediaWriter.configure");
            result.mediaWriter = writer; // cancelled (its file removed) should starting fail
            writer->startWriting();
            clock.mark("mediaWriter.startWriting");
        }
        result.preparationTimings = clock.take();
        return result;
    } catch (...) {
        // Nothing half-made stays on disk or running; the caller's prewarmed camera stays.
        discard(result, prewarmedCamera);
        // Rethrows the original exception with its own type, so the caller can still tell which
        // step failed.
        throw;
    }
}

} // namespace qv

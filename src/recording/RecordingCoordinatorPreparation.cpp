// Preparation: from idle to ready, with its checks, the engine preparation off the main thread,
// the installation of what it built, and its cancellation.

#include "recording/RecordingCoordinator.h"
#include "recording/RecordingTimeline.h"

#include "model/RecordingError.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"
#include "platform/core/OffMainJob.h"
#include "services/TimerManager.h"

#include <cstdio>

namespace qv {

namespace {

std::string timingPhase(const RecordingPreparationTiming& timing)
{
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, " %.1fms total %.1fms", timing.deltaMs, timing.totalMs);
    return "prepare." + timing.name + numbers;
}

void printStudioSwitches(const StudioRecordingConfiguration& studio)
{
    platform::consoleLine(
        std::string("   enableClickToZoom: ") + platform::boolText(studio.enableClickToZoom));
    platform::consoleLine(
        std::string("   enableSeparateLayers: ") + platform::boolText(studio.enableSeparateLayers));
    platform::consoleLine(
        std::string("   enableAlphaChannel: ") + platform::boolText(studio.enableAlphaChannel));
}

} // namespace

QCoro::Task<> RecordingCoordinator::prepareRecording(
    RecordingMode mode, RecordingConfiguration configuration)
{
    const auto alive = m_alive;
    markStartupPhase("prepareRecording.begin");
    if (!canPrepare()) {
        cancelStartupTrace("prepare.invalidState");
        throw RecordingError::invalidConfiguration("Cannot prepare while recording is active");
    }
    setRecordingState(RecordingState::preparing());
    m_configuration = configuration;
    // The last recording's package is finished: let go of it, so that nothing done to this
    // preparation (a cancel, a failure) can reach it.
    m_layerRecordingManager.reset();
    const uint64_t generation = ++m_preparationGeneration;
    // A cancel (or a coordinator going away) while this one waited overtakes it.
    auto overtaken = [this, alive, generation] {
        return !*alive || generation != m_preparationGeneration
            || m_recordingState.kind() != RecordingState::Kind::preparing;
    };
    std::exception_ptr failure;
    try {
        markStartupPhase("validateConfiguration.begin");
        validateConfiguration(configuration);
        markStartupPhase("validateConfiguration.end");

        // The folder first: a folder that does not exist yet has no free space to ask about.
        markStartupPhase("storageValidation.begin");
        validateOutputDirectory(configuration.outputDirectory);
        checkDiskSpace(configuration.outputDirectory);
        markStartupPhase("storageValidation.end");

        std::optional<platform::ShareableContentSnapshot> content;
        if (mode.hasVideo()) {
            markStartupPhase("shareableContent.resolve.begin");
            content = co_await loadShareableContent(false, true);
            if (overtaken())
                co_return;
            markStartupPhase("shareableContent.resolve.end");
        }

        markStartupPhase("checkPermissions.begin");
        co_await checkPermissions(mode, configuration, mode.hasVideo());
        if (overtaken())
            co_return;
        markStartupPhase("checkPermissions.end");

        auto prewarmedCamera = m_cameraEngine;
        auto prewarmedName = m_prewarmedCameraDeviceName;
        markStartupPhase("prepareEngines.begin");
        // Named, not a temporary of the co_await: GCC 12 destroys a capturing lambda
        // temporary of an awaited expression twice.
        auto prepareEngines = [mode, configuration, content, prewarmedCamera, prewarmedName] {
            return RecordingPreparation::prepareEngines(
                mode, configuration, content, prewarmedCamera, prewarmedName);
        };
        auto result = co_await platform::runOffMain(std::move(prepareEngines));
        if (overtaken()) {
            // Cancelled while the engines were built: nothing of it records, nothing stays.
            RecordingPreparation::discard(result, prewarmedCamera);
            co_return;
        }
        markStartupPhase("prepareEngines.end");
        for (const auto& timing : result.preparationTimings)
            markStartupPhase(timingPhase(timing));
        installPreparation(result, mode);
        setRecordingState(RecordingState::ready());
        markStartupPhase("prepareRecording.ready");
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a failure reaches here. A preparation the user cancelled meanwhile ends quietly:
    // the cancel has set idle.
    if (overtaken())
        co_return;
    returnToIdleAfterFailedPreparation();
    std::rethrow_exception(failure);
}

void RecordingCoordinator::returnToIdleAfterFailedPreparation()
{
    m_configuration.reset();
    setRecordingState(RecordingState::idle());
}

void RecordingCoordinator::installPreparation(
    RecordingPreparation::Result& result, const RecordingMode& mode)
{
    if (result.shareableContent) {
        m_cachedShareableContent = result.shareableContent;
        m_cachedShareableContentUpdatedAt = std::chrono::system_clock::now();
    }
    m_screenEngine = result.screenEngine;
    m_audioEngine = result.audioEngine;
    m_mediaWriter = result.mediaWriter;
    m_cameraEngine = result.cameraEngine;
    // The name follows the engine really held, so a later prewarm never takes it for another.
    m_prewarmedCameraDeviceName = result.cameraEngine ? result.cameraDeviceName : std::nullopt;
    m_layerRecordingManager = result.layerRecordingManager;
    m_audioOnlyRecorder = result.audioOnlyRecorder;
    m_shouldUseWindowPump = result.shouldUseWindowPump;
    m_pumpFrameRate = result.pumpFrameRate;
    // Fresh shared state for the new handlers: in particular a writer failure of an earlier
    // recording no longer counts as handled.
    m_live = std::make_shared<LiveRecordingState>();

    markStartupPhase("configureHandlers.begin");
    const auto& configuration = *m_configuration;
    if (mode.hasVideo()) {
        const auto& studio = configuration.studioConfig;
        if (studio && studio->enableClickToZoom) {
            m_zoomRenderer = std::make_shared<ZoomRenderer>();
            const auto rect
                = m_screenEngine ? m_screenEngine->captureRectInScreenSpace() : std::nullopt;
            const bool hasRect
                = rect && !(rect->x == 0 && rect->y == 0 && rect->width == 0 && rect->height == 0);
            if (hasRect)
                m_zoomRenderer->setCaptureFrame(rect->size(), rect->origin());
            m_zoomRenderer->setClickZoom(true);
            m_zoomRenderer->setFollowCursor(true);
            m_zoomRenderer->setHUDEnabled(false);
            m_zoomRenderer->setHUDIncludeInRecording(false);
            m_zoomRenderer->setDebugEnabled(false);
            if (hasRect)
                platform::consoleLine("🔎 RecordingCoordinator: ZoomRenderer captureRect size="
                    + std::to_string(static_cast<long long>(rect->width)) + "x"
                    + std::to_string(static_cast<long long>(rect->height)) + " origin=("
                    + std::to_string(static_cast<long long>(rect->x)) + ","
                    + std::to_string(static_cast<long long>(rect->y)) + ")");
        } else {
            m_zoomRenderer.reset();
        }
    }
    // The camera takes its writer here, on the main thread: a prewarmed camera may be shared
    // with a preparation that a cancel overtook, which must never hand it a writer.
    if (m_cameraEngine && m_layerRecordingManager)
        if (auto cameraWriter = m_layerRecordingManager->getCameraWriter())
            m_cameraEngine->configureSeparateWriter(makeCameraLayerWriter(cameraWriter));
    m_timeline = std::make_shared<RecordingTimeline>();
    m_timeline->setWriter(m_mediaWriter);
    installCaptureHandlers(mode);

    platform::consoleLine("🔍 Checking Studio configuration...");
    platform::consoleLine(std::string("   studioConfig exists: ")
        + platform::boolText(configuration.studioConfig.has_value()));
    if (configuration.studioConfig)
        printStudioSwitches(*configuration.studioConfig);

    platform::Size resolution;
    if (m_screenEngine)
        if (const auto stream = m_screenEngine->configuration())
            resolution
                = { static_cast<double>(stream->width), static_cast<double>(stream->height) };
    m_metadataRecorder = std::make_shared<MetadataRecorder>(resolution, configuration.frameRate);
    platform::consoleLine("✅ MetadataRecorder initialized for cursor position sampling");
    platform::consoleLine(
        "   Resolution: " + std::to_string(static_cast<long long>(resolution.width)) + "x"
        + std::to_string(static_cast<long long>(resolution.height)));
    platform::consoleLine("   Frame rate: " + std::to_string(configuration.frameRate));
    if (configuration.studioConfig)
        printStudioSwitches(*configuration.studioConfig);
}

void RecordingCoordinator::cancelPreparation()
{
    const auto kind = m_recordingState.kind();
    if (kind != RecordingState::Kind::ready && kind != RecordingState::Kind::preparing)
        return;
    ++m_preparationGeneration; // a preparation still running discards its own result
    if (auto countdown = std::exchange(m_countdown, nullptr)) {
        TimerManager::shared().invalidate(TimerManager::TimerID::recordingCountdown);
        setCountdownValue(0);
        countdown->end(RecordingCountdown::Outcome::cancelled);
    }
    if (kind == RecordingState::Kind::ready) {
        // Nothing was recorded: the files the preparation opened go with it. While preparing,
        // nothing of this preparation is installed yet, and what is held belongs to the last
        // recording, which stays.
        discardOutput();
        m_mediaWriter.reset();
        m_screenEngine.reset();
        m_audioEngine.reset();
        m_audioOnlyRecorder.reset();
    }
    m_metadataRecorder.reset();
    resetSmartClickZoomState();
    m_configuration.reset();
    setRecordingState(RecordingState::idle());
}

QCoro::Task<bool> RecordingCoordinator::prepareRecordingAttempt(
    RecordingMode mode, RecordingConfiguration configuration)
{
    // The preparation runs at once up to its first wait, counting itself.
    auto preparing = prepareRecording(std::move(mode), std::move(configuration));
    const uint64_t attempt = m_preparationGeneration;
    co_await std::move(preparing);
    const bool current = attempt == m_preparationGeneration;
    co_return current&& canStart();
}

QCoro::Task<bool> RecordingCoordinator::startRecordingAttempt()
{
    auto starting = startRecording();
    const uint64_t attempt = m_preparationGeneration;
    co_await std::move(starting);
    const bool current = attempt == m_preparationGeneration;
    const auto kind = m_recordingState.kind();
    co_return current
        && (kind == RecordingState::Kind::recording || kind == RecordingState::Kind::paused);
}

} // namespace qv

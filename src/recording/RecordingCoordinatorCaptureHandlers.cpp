// The capture handlers a preparation installs on its engines, and the coordinator's hooks for
// the live pipeline (the recording's timeline, the pointer feeds, click zoom, the window pump).
// The screen handler opens the writer session at the first frame (the camera file's session at
// the same time), drops what arrives while paused or while a broken stream is restarted, hands
// each frame to the writer and reports a failed writer once; the audio handlers do the same
// for their buffers. Frame timing refinements, the window pump, stream recovery, cursor
// tracking and click zoom build on these hooks.

#include "recording/RecordingCoordinator.h"

#include "platform/core/Console.h"
#include "platform/core/MainThread.h"

#include <charconv>

namespace qv {

using platform::SampleBufferRef;

namespace {

std::string secondsText(platform::MediaTime time)
{
    char out[64];
    auto end = std::to_chars(out, out + sizeof out, time.seconds()).ptr;
    return std::string(out, end);
}

} // namespace

void RecordingCoordinator::installCaptureHandlers(const RecordingMode& mode)
{
    const auto& configuration = *m_configuration;
    QPointer<RecordingCoordinator> self(this);
    auto live = m_live;

    if (mode.isAudioOnly()) {
        if (!m_audioEngine || !m_audioOnlyRecorder)
            return;
        auto recorder = m_audioOnlyRecorder;
        m_audioEngine->setSystemAudioHandler([recorder](const SampleBufferRef& buffer) {
            if (!buffer || !buffer->pcm())
                return; // not audio it could write
            try {
                recorder->appendSystemAudioBuffer(buffer->pcm());
            } catch (...) {
                // The recorder keeps the failure; finishing reports it.
            }
        });
        m_audioEngine->setMicrophoneAudioHandler([recorder](const SampleBufferRef& buffer) {
            recorder->appendMicrophoneBuffer(buffer);
        });
        return;
    }

    auto writer = m_mediaWriter;
    auto camera = m_cameraEngine;
    auto appendAudio = [live, writer, self](const SampleBufferRef& buffer, bool isMicrophone) {
        // Audio before the session's first frame, while paused or while the stream is
        // restarted, is not recorded.
        if (!writer || !writer->isWriting() || live->isPaused || live->isStreamRecoveryInProgress)
            return;
        if (!writer->appendAudioBuffer(buffer, 0, isMicrophone))
            reportWriterFailureIfNeeded(live, writer, self);
    };
    if (configuration.recordMicrophone && m_audioEngine)
        m_audioEngine->setMicrophoneAudioHandler(
            [appendAudio](const SampleBufferRef& buffer) { appendAudio(buffer, true); });
    if (!m_screenEngine)
        return;

    auto traceFinished = std::make_shared<std::atomic<bool>>(false);
    m_screenEngine->setFrameHandler(
        [live, writer, camera, self, traceFinished](const SampleBufferRef& frame) {
            ++live->framesCaptured;
            if (live->isPaused || live->isStreamRecoveryInProgress || !writer)
                return;
            if (!writer->isWriting()) {
                const auto pts = frame->presentationTime();
                platform::consoleLine("🎬 Starting MediaWriter session at PTS: " + secondsText(pts));
                try {
                    writer->startSession(pts);
                } catch (const std::exception& error) {
                    platform::consoleLine(
                        std::string("❌ Failed to start MediaWriter session: ") + error.what());
                    return; // the next frame tries again
                }
                platform::runOnMain([self] {
                    if (self)
                        self->markStartupPhase("mediaWriterSessionStarted");
                });
                platform::consoleLine("✅ MediaWriter session started");
                if (camera && camera->isSeparateLayerRecording()) {
                    camera->setSyncedSessionStartTime(pts);
                    camera->startWriterSessionIfNeeded(pts);
                    platform::consoleLine(
                        "🔗 Camera synced to screen session start time: " + secondsText(pts));
                }
            }
            if (!writer->isWriting())
                return;
            if (!writer->appendVideoBuffer(frame)) {
                reportWriterFailureIfNeeded(live, writer, self);
                return;
            }
            ++live->framesWritten;
            if (!traceFinished->exchange(true))
                platform::runOnMain([self] {
                    if (self)
                        self->finishStartupTrace("firstVideoFrameAppended");
                });
        });
    if (configuration.recordSystemAudio && !configuration.recordMicrophone)
        m_screenEngine->setAudioHandler(
            [appendAudio](const SampleBufferRef& buffer) { appendAudio(buffer, false); });
    m_screenEngine->setErrorHandler([self](const platform::CaptureStreamError& error) {
        platform::runOnMain([self, error] {
            if (!self || self->m_live->isStoppingRecording || !self->m_recordingState.isActive())
                return;
            logStreamError(error);
        });
    });
}

std::optional<double> RecordingCoordinator::recordingTimelineSeconds() const
{
    if (const auto* recording = m_recordingState.as<RecordingState::Recording>())
        return std::chrono::duration<double>(
                   std::chrono::system_clock::now() - recording->startTime)
                   .count()
            - m_timeOffset;
    if (const auto* paused = m_recordingState.as<RecordingState::Paused>())
        return paused->elapsed;
    return std::nullopt;
}

// Pointer feeds and click zoom: the pointer monitor and the zoom decision come with the live
// pipeline; until then a recording keeps no cursor samples, clicks or zoom events.
void RecordingCoordinator::handleClick(platform::Point, ClickType) { }
void RecordingCoordinator::handleCursorMove(platform::Point) { }
void RecordingCoordinator::recordInitialCursorSample() { }
void RecordingCoordinator::sampleCursor() { }
void RecordingCoordinator::resetSmartClickZoomState() { }
// The window pump runs only with the live pipeline; there is nothing to stop yet.
void RecordingCoordinator::stopWindowPump() { }

} // namespace qv

// The capture handlers a preparation installs on its engines. The screen handler opens the
// writer sessions at its first frame should the start not have opened them, drops what
// arrives while paused or while a broken stream is restarted, closes the restart's gap once
// with the first frame of the new stream, drops frames not later than the last one taken, and
// hands each frame to the writer or to the window pump; the audio handlers do the same for
// their buffers. A refused append asks whether the writer failed, and the first to find it
// has the main thread end the recording.

#include "recording/RecordingCoordinator.h"

#include "platform/audio/AudioBufferCut.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"
#include "platform/core/MainThread.h"
#include "recording/RecordingTimeline.h"
#include "recording/WindowPump.h"

#include <cstdio>

namespace qv {

using platform::MediaTime;
using platform::SampleBufferRef;

namespace {

std::string secondsText(MediaTime time)
{
    return platform::shortestDecimal(time.seconds());
}

std::string fixed(double value, const char* format)
{
    char out[64];
    std::snprintf(out, sizeof out, format, value);
    return out;
}

// The per-handler state of the screen frame handler; its stream calls it one frame at a time.
struct FrameHandlerState {
    std::optional<MediaTime> newestAcceptedEnd;
    int64_t acceptedFrameCount = 0;
    std::atomic<bool> didFinishStartupTrace { false };
};

void printAudioFormat(const SampleBufferRef& buffer, bool withFormat)
{
    if (!buffer || !buffer->pcm())
        return;
    platform::consoleLine(
        "   Sample rate: " + platform::shortestDecimal(buffer->pcm()->sampleRate) + " Hz");
    platform::consoleLine("   Channels: " + std::to_string(buffer->pcm()->channelCount));
    // 'lpcm', the one format captures hand over.
    if (withFormat)
        platform::consoleLine("   Format: " + std::to_string(0x6c70636dU));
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
    // Screen frames and microphone buffers are both stamped on the host clock.
    if (writer && m_screenEngine)
        writer->setVideoSharesHostClock(true);
    auto camera = m_cameraEngine;
    auto timeline = m_timeline;
    // Audio is held from a stream's break until its first new frame has moved the offsets.
    auto dropsAudio = [live] {
        return live->isPaused || live->isStreamRecoveryInProgress
            || live->awaitingStreamRestartFirstFrame;
    };
    if (configuration.recordMicrophone && m_audioEngine) {
        auto count = std::make_shared<int64_t>(0);
        m_audioEngine->setMicrophoneAudioHandler([live, writer, self, count, dropsAudio](
                                                     const SampleBufferRef& buffer) {
            if (dropsAudio())
                return;
            const int64_t n = ++*count;
            if (n <= 3) {
                platform::consoleLine(
                    "🎙️ Received microphone audio frame #" + std::to_string(n));
                platform::consoleLine("   Audio PTS: " + secondsText(buffer->presentationTime()));
                printAudioFormat(buffer, false);
            }
            if (!writer || !writer->isWriting()) {
                if (n <= 5)
                    platform::consoleLine("   ⏳ Waiting for video session to start...");
                return;
            }
            const bool appended = writer->appendAudioBuffer(buffer, 0, true);
            if (n <= 5)
                platform::consoleLine(appended
                        ? "✅ Successfully appended microphone frame #" + std::to_string(n)
                        : "⚠️ Failed to append microphone frame #" + std::to_string(n));
            if (!appended)
                reportWriterFailureIfNeeded(live, writer, self);
        });
    }
    if (!m_screenEngine)
        return;

    std::shared_ptr<WindowPump> pump;
    if (m_shouldUseWindowPump && writer) {
        pump = std::make_shared<WindowPump>(writer, m_zoomRenderer, timeline, m_pumpFrameRate);
        pump->setFailureHandler(
            [live, writer, self] { reportWriterFailureIfNeeded(live, writer, self); });
    }
    m_windowPump = pump;

    const int frameRate = std::max<int64_t>(1, configuration.frameRate);
    auto state = std::make_shared<FrameHandlerState>();
    m_screenEngine->setFrameHandler([live, writer, camera, timeline, pump, self, state, frameRate](
                                        const SampleBufferRef& frame) {
        ++live->framesCaptured;
        if (live->isPaused || live->isStreamRecoveryInProgress)
            return;
        if (live->awaitingStreamRestartFirstFrame)
            state->newestAcceptedEnd.reset(); // the old stream's times say nothing of the new
        if (!writer)
            return;
        // The start opened the sessions; should that have failed, the first frame tries again.
        if (!writer->isWriting()) {
            if (!startWriterSessionsAt(writer, camera, frame->presentationTime()))
                return; // the next frame tries again
            platform::runOnMain([self] {
                if (self)
                    self->markStartupPhase("mediaWriterSessionStarted");
            });
        }

        const MediaTime pts = frame->presentationTime();
        const MediaTime duration = frame->duration();
        const bool hasDuration = duration.isValid() && duration > MediaTime::zero();
        const MediaTime end = hasDuration ? pts + duration : pts;
        const MediaTime frameDuration = hasDuration ? duration : MediaTime(1, frameRate);
        applyStreamRestartOffsetIfNeeded(
            live, writer, camera, timeline, pump, self, end, frameDuration);

        if (state->newestAcceptedEnd && *state->newestAcceptedEnd >= end) {
            platform::consoleLine("⏭️ Skipping duplicate frame");
            return;
        }
        state->newestAcceptedEnd = end;
        const int64_t n = ++state->acceptedFrameCount;

        bool handedOn = false;
        if (pump) {
            // The pump counts what the writer takes of it.
            pump->submitFrame(frame->pixelBuffer(), end);
            handedOn = true;
        } else {
            handedOn = writer->appendVideoBuffer(frame);
            if (handedOn && timeline)
                timeline->noteVideoFrame(end);
        }
        if (!handedOn) {
            if (n <= 5)
                platform::consoleLine("⚠️ Failed to append video frame #" + std::to_string(n));
            reportWriterFailureIfNeeded(live, writer, self);
            return;
        }
        if (!pump)
            ++live->framesWritten;
        live->pictureEndNs = end.convertScale(MediaTime::kDefaultTimescale).value();
        if (n <= 3)
            platform::consoleLine("✅ Successfully appended video frame #" + std::to_string(n));
        if (!state->didFinishStartupTrace.exchange(true))
            platform::runOnMain([self] {
                if (self)
                    self->finishStartupTrace("firstVideoFrameAppended");
            });
    });

    if (configuration.recordSystemAudio && !configuration.recordMicrophone) {
        auto received = std::make_shared<int64_t>(0);
        auto appendedCount = std::make_shared<int64_t>(0);
        m_screenEngine->setAudioHandler([live, writer, self, received, appendedCount, dropsAudio](
                                            const SampleBufferRef& delivered) {
            if (dropsAudio() || !writer || !writer->isWriting())
                return;
            // Once the stop has begun, nothing past the last frame the writer took (the
            // stream cuts at the last frame it grabbed, which the writer may have refused).
            SampleBufferRef buffer = delivered;
            if (live->isStoppingRecording)
                buffer = platform::audioBefore(delivered, live->pictureEndNs);
            if (!buffer)
                return;
            const int64_t f = ++*received;
            if (f <= 3) {
                platform::consoleLine("🔊 Received system audio frame #" + std::to_string(f));
                printAudioFormat(buffer, true);
            }
            if (writer->appendAudioBuffer(buffer, 0, false)) {
                const int64_t a = ++*appendedCount;
                if (a <= 3)
                    platform::consoleLine(
                        "✅ Successfully appended system audio frame #" + std::to_string(a));
                return;
            }
            if (f <= 5)
                platform::consoleLine(
                    "⚠️ Failed to append system audio frame #" + std::to_string(f));
            reportWriterFailureIfNeeded(live, writer, self);
        });
    }
    m_screenEngine->setErrorHandler([self](const platform::CaptureStreamError& error) {
        platform::runOnMain([self, error] {
            if (self)
                self->reportStreamError(error);
        });
    });
}

bool RecordingCoordinator::startWriterSessionsAt(const std::shared_ptr<MediaWriter>& writer,
    const std::shared_ptr<CameraCaptureEngine>& camera, MediaTime start)
{
    platform::consoleLine("🎬 Starting MediaWriter session at PTS: " + secondsText(start));
    try {
        writer->startSession(start);
    } catch (const std::exception& error) {
        platform::consoleLine(
            std::string("❌ Failed to start MediaWriter session: ") + error.what());
        return false;
    }
    platform::consoleLine("✅ MediaWriter session started");
    if (camera && camera->isSeparateLayerRecording()) {
        camera->setSyncedSessionStartTime(start);
        camera->startWriterSessionIfNeeded(start);
        platform::consoleLine(
            "🔗 Camera synced to screen session start time: " + secondsText(start));
    }
    return true;
}

void RecordingCoordinator::applyStreamRestartOffsetIfNeeded(
    const std::shared_ptr<LiveRecordingState>& live, const std::shared_ptr<MediaWriter>& writer,
    const std::shared_ptr<CameraCaptureEngine>& camera,
    const std::shared_ptr<RecordingTimeline>& timeline, const std::shared_ptr<WindowPump>& pump,
    QPointer<RecordingCoordinator> coordinator, MediaTime frameEnd, MediaTime frameDuration)
{
    if (!live->awaitingStreamRestartFirstFrame)
        return;
    // The claim and the writer's new offset are one step under the writer's lock, so an audio
    // buffer appended on another thread meets the old offset with the flag still set (and is
    // dropped) or the new one.
    auto claim = [&live] { return live->awaitingStreamRestartFirstFrame.exchange(false); };
    if (writer) {
        const auto result = writer->applyRestartOffset(claim, frameEnd, frameDuration);
        if (!result.claimed)
            return;
        if (result.correction)
            platform::consoleLine("⏱️ Applied stream recovery time offset: "
                + fixed(result.correction->seconds(), "%.3f") + "s");
    } else if (!claim()) {
        return;
    }
    if (timeline && timeline->isInterrupted()) {
        // Less any part of the break that a pause already took out.
        const double downtime = timeline->endInterruption();
        if (downtime > 0 && camera)
            camera->addTimeOffset(MediaTime::fromSeconds(downtime, 600));
        platform::consoleLine("⏱️ Stream downtime: " + fixed(downtime, "%.2f") + "s");
        platform::runOnMain([coordinator, downtime] {
            if (coordinator)
                coordinator->m_timeOffset += downtime;
        });
    }
    // Ticks before this frame's end would land at or before the last frame written.
    if (pump)
        pump->setRecovering(false, frameEnd);
    if (camera)
        camera->setHeldForStreamRestart(false); // a pause meanwhile holds it on by itself
}

std::optional<double> RecordingCoordinator::recordingTimelineSeconds() const
{
    if (m_timeline)
        return m_timeline->timestamp();
    return std::nullopt;
}

} // namespace qv

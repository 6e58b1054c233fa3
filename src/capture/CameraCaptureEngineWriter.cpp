// The camera file of a recording package: the camera engine writes its frames itself, starting
// the camera writer's session at the screen writer's start time.

#include "capture/CameraCaptureEngine.h"

#include "platform/core/Console.h"
#include "platform/core/Formatting.h"

#include <exception>
#include <utility>

namespace qv {

using namespace platform;

void CameraCaptureEngine::configureSeparateWriter(std::shared_ptr<CameraLayerWriter> writer)
{
    // Changed under one lock so that the capture thread can't pair the new writer with the last
    // recording's start time. That time is cleared here, so setSyncedSessionStartTime() must be
    // called after this, not before.
    m_state.with([&](State& s) {
        s.cameraWriter = std::move(writer);
        s.isSeparateLayerRecording = true;
        s.syncedSessionStartTime.reset();
        s.cameraFrameCount = 0;
        s.cameraWriterFailedLogged = false;
        s.sessionStarted = false;
        s.cameraFileFailure.reset();
    });
    // A new recording's file: no pause or restart of an earlier one holds it.
    m_isRecordingPaused = false;
    m_isHeldForStreamRestart = false;
    consoleLine("📹 Camera configured for separate layer recording");
}

void CameraCaptureEngine::clearSeparateWriter()
{
    // A frame already being appended holds its own reference to the writer and may still reach it
    // after this returns.
    m_state.with([](State& s) {
        s.cameraWriter.reset();
        s.isSeparateLayerRecording = false;
        s.cameraFrameCount = 0;
        s.cameraWriterFailedLogged = false;
        s.syncedSessionStartTime.reset();
        s.sessionStarted = false;
        s.cameraFileFailure.reset();
    });
}

std::shared_ptr<CameraLayerWriter> CameraCaptureEngine::getCameraWriter() const
{
    return m_state.get(&State::cameraWriter);
}

bool CameraCaptureEngine::isSeparateLayerRecording() const
{
    return m_state.get(&State::isSeparateLayerRecording);
}

void CameraCaptureEngine::setSeparateLayerRecording(bool on)
{
    // Opens or shuts the path to the file without touching the writer or its session. While it is
    // off, streamEnded() records no file failure either.
    m_state.set(&State::isSeparateLayerRecording, on);
}

std::optional<MediaTime> CameraCaptureEngine::syncedSessionStartTime() const
{
    return m_state.get(&State::syncedSessionStartTime);
}

void CameraCaptureEngine::setSyncedSessionStartTime(std::optional<MediaTime> time)
{
    // Setting a time lets the next frame start the session. Once the session has started, another
    // value doesn't move it.
    m_state.set(&State::syncedSessionStartTime, time);
}

void CameraCaptureEngine::addTimeOffset(MediaTime offset)
{
    if (auto writer = getCameraWriter())
        writer->addTimeOffset(offset);
}

void CameraCaptureEngine::startWriterSessionIfNeeded(MediaTime sourceTime)
{
    auto writer = getCameraWriter();
    if (!writer || writer->hasFailed())
        return;
    // The writer is called outside the state lock, so the claim is made first; a second caller
    // arriving during startSession() then turns back instead of starting it twice.
    const bool claimed = m_state.with([](State& s) {
        if (s.sessionStarted)
            return false;
        s.sessionStarted = true; // this call claims the start
        return true;
    });
    if (!claimed)
        return;
    try {
        writer->startSession(sourceTime);
        consoleLine("✅ Camera writer session started at synced PTS: "
            + shortestDecimal(sourceTime.seconds()));
    } catch (const std::exception& e) {
        // Gives the claim back, so the next frame tries again.
        m_state.set(&State::sessionStarted, false);
        consoleLine(std::string("❌ Failed to start camera writer session: ") + e.what());
    }
}

bool CameraCaptureEngine::appendToSeparateWriter(const SampleBufferRef& frame)
{
    std::shared_ptr<CameraLayerWriter> writer;
    int64_t n = 0;
    std::optional<MediaTime> synced;
    bool noneYet = false;
    m_state.with([&](const State& s) {
        writer = s.cameraWriter;
        noneYet = s.cameraFrameCount == 0;
    });
    if (!writer) {
        if (noneYet)
            consoleLine("⚠️ Camera writer is nil, cannot append frame");
        return false;
    }
    if (writer->hasFailed()) {
        // exchange() returns the old flag, so the warning appears for the first refused frame and
        // stays quiet until a writer is attached or detached.
        const bool first = m_state.with(
            [](State& s) { return !std::exchange(s.cameraWriterFailedLogged, true); });
        if (first)
            consoleLine("⚠️ Camera writer failed; dropping camera frames");
        return false;
    }
    // Frames that wait for the screen count too. If the start time comes after ten frames, the
    // first append is number 11 and passes the log limit of five below without a line.
    m_state.with([&](State& s) {
        n = ++s.cameraFrameCount;
        synced = s.syncedSessionStartTime;
    });
    // Frames that come before the start time is known are dropped, not queued.
    if (!synced) {
        if (n <= 3)
            consoleLine("⏳ Camera frame #" + std::to_string(n)
                + ": waiting for screen session to start...");
        return false;
    }
    // Called for every frame; after the first success it returns at the claim.
    startWriterSessionIfNeeded(*synced);
    const bool started = m_state.get(&State::sessionStarted);
    // Both are checked because the claim is set before startSession() has finished, so `started`
    // alone doesn't prove that the writer takes frames.
    if (!started || !writer->isWriting()) {
        if (n <= 3)
            consoleLine("⚠️ Cannot append camera frame: session not started");
        return false;
    }
    MediaTime pts = frame->presentationTime();
    bool accepted = writer->appendVideoBuffer(frame);
    if (n <= 5)
        consoleLine("📹 Camera frame #" + std::to_string(n) + " append: " + (accepted ? "✅" : "❌")
            + " (PTS: " + shortestDecimal(pts.seconds()) + ")");
    return accepted;
}

} // namespace qv

// The camera file of a recording package: the camera engine writes its frames itself, starting
// the camera writer's session at the screen writer's start time.

#include "capture/CameraCaptureEngine.h"

#include "platform/core/Console.h"

#include <charconv>
#include <exception>

namespace qv {

using namespace platform;

namespace {

std::string secondsText(MediaTime t)
{
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, t.seconds());
    return std::string(text, r.ptr);
}

} // namespace

void CameraCaptureEngine::configureSeparateWriter(std::shared_ptr<CameraLayerWriter> writer)
{
    {
        std::lock_guard lock(m_mutex);
        m_cameraWriter = std::move(writer);
        m_isSeparateLayerRecording = true;
        m_syncedSessionStartTime.reset();
        m_cameraFrameCount = 0;
        m_cameraWriterFailedLogged = false;
    }
    {
        std::lock_guard lock(m_sessionLock);
        m_sessionStarted = false;
    }
    // A new recording's file: no pause or restart of an earlier one holds it.
    m_isRecordingPaused = false;
    m_isHeldForStreamRestart = false;
    consoleLine("📹 Camera configured for separate layer recording");
}

void CameraCaptureEngine::clearSeparateWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_cameraWriter.reset();
        m_isSeparateLayerRecording = false;
        m_cameraFrameCount = 0;
        m_cameraWriterFailedLogged = false;
        m_syncedSessionStartTime.reset();
    }
    std::lock_guard lock(m_sessionLock);
    m_sessionStarted = false;
}

std::shared_ptr<CameraLayerWriter> CameraCaptureEngine::getCameraWriter() const
{
    std::lock_guard lock(m_mutex);
    return m_cameraWriter;
}

bool CameraCaptureEngine::isSeparateLayerRecording() const
{
    std::lock_guard lock(m_mutex);
    return m_isSeparateLayerRecording;
}

void CameraCaptureEngine::setSeparateLayerRecording(bool on)
{
    std::lock_guard lock(m_mutex);
    m_isSeparateLayerRecording = on;
}

std::optional<MediaTime> CameraCaptureEngine::syncedSessionStartTime() const
{
    std::lock_guard lock(m_mutex);
    return m_syncedSessionStartTime;
}

void CameraCaptureEngine::setSyncedSessionStartTime(std::optional<MediaTime> time)
{
    std::lock_guard lock(m_mutex);
    m_syncedSessionStartTime = time;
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
    {
        std::lock_guard lock(m_sessionLock);
        if (m_sessionStarted)
            return;
        m_sessionStarted = true; // this call claims the start
    }
    try {
        writer->startSession(sourceTime);
        consoleLine("✅ Camera writer session started at synced PTS: " + secondsText(sourceTime));
    } catch (const std::exception& e) {
        {
            std::lock_guard lock(m_sessionLock);
            m_sessionStarted = false;
        }
        consoleLine(std::string("❌ Failed to start camera writer session: ") + e.what());
    }
}

bool CameraCaptureEngine::appendToSeparateWriter(const SampleBufferRef& frame)
{
    std::shared_ptr<CameraLayerWriter> writer;
    int64_t n = 0;
    std::optional<MediaTime> synced;
    {
        std::lock_guard lock(m_mutex);
        writer = m_cameraWriter;
        if (!writer) {
            if (m_cameraFrameCount == 0)
                consoleLine("⚠️ Camera writer is nil, cannot append frame");
            return false;
        }
    }
    if (writer->hasFailed()) {
        bool first;
        {
            std::lock_guard lock(m_mutex);
            first = !m_cameraWriterFailedLogged;
            m_cameraWriterFailedLogged = true;
        }
        if (first)
            consoleLine("⚠️ Camera writer failed; dropping camera frames");
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        n = ++m_cameraFrameCount;
        synced = m_syncedSessionStartTime;
    }
    if (!synced) {
        if (n <= 3)
            consoleLine("⏳ Camera frame #" + std::to_string(n)
                + ": waiting for screen session to start...");
        return false;
    }
    startWriterSessionIfNeeded(*synced);
    bool started;
    {
        std::lock_guard lock(m_sessionLock);
        started = m_sessionStarted;
    }
    if (!started || !writer->isWriting()) {
        if (n <= 3)
            consoleLine("⚠️ Cannot append camera frame: session not started");
        return false;
    }
    MediaTime pts = frame->presentationTime();
    bool accepted = writer->appendVideoBuffer(frame);
    if (n <= 5)
        consoleLine("📹 Camera frame #" + std::to_string(n) + " append: " + (accepted ? "✅" : "❌")
            + " (PTS: " + secondsText(pts) + ")");
    return accepted;
}

} // namespace qv

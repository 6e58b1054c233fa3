// Pause and resume: no capture stops; the handlers drop what arrives while paused, and each
// pause's span is taken out of the writers' timelines.

#include "recording/RecordingCoordinator.h"
#include "recording/RecordingTimeline.h"

#include "model/RecordingError.h"
#include "platform/core/MediaTime.h"
#include "services/TimerManager.h"

namespace qv {

namespace {

double secondsBetween(RecordingCoordinator::Date from, RecordingCoordinator::Date to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

void RecordingCoordinator::pauseRecording()
{
    const auto* recording = m_recordingState.as<RecordingState::Recording>();
    if (!recording)
        throw RecordingError::invalidConfiguration("Cannot pause when not recording");
    const Date pauseTime = std::chrono::system_clock::now();
    m_elapsedBeforePause = secondsBetween(recording->startTime, pauseTime) - m_timeOffset;
    setRecordingState(RecordingState::paused(pauseTime, m_elapsedBeforePause));
    setPaused(true);
    // The pump holds from before the timeline's pause to after its end, so no frame lands
    // inside the span the writer takes out.
    if (m_windowPump)
        m_windowPump->setPaused(true);
    if (m_timeline)
        m_timeline->pause();
    if (m_cameraEngine)
        m_cameraEngine->setRecordingPaused(true);
    if (m_windows.statusBar)
        m_windows.statusBar->updatePauseState(true);
    if (m_windows.panel)
        m_windows.panel->setPaused(true);
    TimerManager::shared().invalidate(TimerManager::TimerID::recordingDuration);
}

void RecordingCoordinator::resumeRecording()
{
    const auto* paused = m_recordingState.as<RecordingState::Paused>();
    if (!paused)
        throw RecordingError::invalidConfiguration("Cannot resume when not paused");
    const Date resumeTime = std::chrono::system_clock::now();
    // The timeline's own measure on the monotonic clock, when it runs.
    const double span
        = m_timeline ? m_timeline->resume() : secondsBetween(paused->pauseTime, resumeTime);
    const double elapsed = paused->elapsed;
    m_timeOffset += span;
    // The writers learn of the span before the handlers let buffers through again.
    const auto offset = platform::MediaTime::fromSeconds(span, 600);
    if (m_mediaWriter)
        m_mediaWriter->addTimeOffset(offset);
    if (m_cameraEngine)
        m_cameraEngine->addTimeOffset(offset);
    const auto back = std::chrono::duration_cast<Date::duration>(
        std::chrono::duration<double>(elapsed + m_timeOffset));
    setRecordingState(RecordingState::recording(resumeTime - back));
    setPaused(false);
    if (m_windowPump)
        m_windowPump->setPaused(false);
    if (m_cameraEngine)
        m_cameraEngine->setRecordingPaused(false); // a stream restart holds it on by itself
    if (m_windows.statusBar)
        m_windows.statusBar->updatePauseState(false);
    if (m_windows.panel)
        m_windows.panel->setPaused(false);
    startDurationTimer();
}

} // namespace qv

/*
 * Tells how far a recording has got, leaving out pauses and interruptions. Two sources feed it:
 * the position of the video frames noted against the writer's session, and, until there is one,
 * the clock since start less the time taken out. Closed pauses and interruptions add up in
 * m_offsetNs, while running ones are subtracted at each reading. The public operations take
 * m_mutex; the helpers ending in Locked, and overlapNow, expect it to be held.
 */
#include "recording/RecordingTimeline.h"

#include "platform/core/HostClock.h"
#include "writing/MediaWriter.h"

#include <algorithm>
#include <cmath>

namespace qv {

RecordingTimeline::RecordingTimeline(Clock clock)
    : m_clock(
        clock ? std::move(clock) : Clock([] { return platform::HostClock::nowNanoseconds(); }))
{
}

void RecordingTimeline::setWriter(std::shared_ptr<MediaWriter> writer)
{
    std::lock_guard lock(m_mutex);
    m_writer = std::move(writer);
    // Positions are relative to the writer's session, so one from the previous writer would mean
    // nothing for the new one.
    m_lastVideoPosition.reset();
}

void RecordingTimeline::start()
{
    std::lock_guard lock(m_mutex);
    m_startNs = m_clock();
    m_pauseStartNs.reset();
    m_interruptStartNs.reset();
    m_interruptCoveredNs = 0;
    m_offsetNs = 0;
    m_lastVideoPosition.reset();
    // Forgets the last answer, so a new recording can begin at zero again instead of being held at
    // the old one's end.
    m_lastGiven.reset();
}

void RecordingTimeline::stop()
{
    std::lock_guard lock(m_mutex);
    m_startNs.reset();
    m_pauseStartNs.reset();
    m_interruptStartNs.reset();
}

void RecordingTimeline::pause()
{
    std::lock_guard lock(m_mutex);
    if (m_startNs && !m_pauseStartNs)
        m_pauseStartNs = m_clock();
}

int64_t RecordingTimeline::overlapNow(int64_t now) const
{
    if (!m_pauseStartNs || !m_interruptStartNs)
        return 0;
    // The overlap begins with the later of the two starts: a pause from 15 s and an interruption
    // from 10 s share 5 s at 20 s.
    return std::max<int64_t>(0, now - std::max(*m_pauseStartNs, *m_interruptStartNs));
}

double RecordingTimeline::resume()
{
    std::lock_guard lock(m_mutex);
    if (!m_pauseStartNs)
        return 0;
    const int64_t now = m_clock();
    // The pause takes its whole span out; an interruption running on counts only beyond it.
    m_interruptCoveredNs += overlapNow(now);
    const int64_t span = std::max<int64_t>(0, now - *m_pauseStartNs);
    // Cleared only after the overlap and the span were worked out, as both need the pause's start.
    m_pauseStartNs.reset();
    m_offsetNs += span;
    return span / 1e9;
}

bool RecordingTimeline::isPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_pauseStartNs.has_value();
}

void RecordingTimeline::beginInterruption()
{
    std::lock_guard lock(m_mutex);
    if (m_interruptStartNs)
        return;
    m_interruptStartNs = m_clock();
    m_interruptCoveredNs = 0;
}

double RecordingTimeline::endInterruption()
{
    std::lock_guard lock(m_mutex);
    if (!m_interruptStartNs)
        return 0;
    const int64_t now = m_clock();
    const int64_t covered = m_interruptCoveredNs + overlapNow(now);
    // Time already taken out by pauses isn't taken out twice. An interruption from 10 s to 30 s
    // with a pause from 15 s to 20 s has 5 s covered and 15 s of downtime; with the pause's own 5
    // s the offset grows by 20 s in all.
    const int64_t downtime = std::max<int64_t>(0, (now - *m_interruptStartNs) - covered);
    m_interruptStartNs.reset();
    m_interruptCoveredNs = 0;
    m_offsetNs += downtime;
    return downtime / 1e9;
}

bool RecordingTimeline::isInterrupted() const
{
    std::lock_guard lock(m_mutex);
    return m_interruptStartNs.has_value();
}

double RecordingTimeline::timeOffset() const
{
    std::lock_guard lock(m_mutex);
    return m_offsetNs / 1e9;
}

void RecordingTimeline::noteVideoFrame(platform::MediaTime presentationTime)
{
    std::lock_guard lock(m_mutex);
    if (!m_writer || !presentationTime.isValid())
        return;
    const auto sessionStart = m_writer->sessionStartTimeValue();
    if (!sessionStart)
        return;
    // A frame at 105 s, with a writer offset of 3 s and a session begun at 100 s, lies at 2 s of
    // the movie.
    double position
        = ((presentationTime - m_writer->currentTimeOffset()) - *sessionStart).seconds();
    if (!std::isfinite(position))
        position = 0;
    position = std::max(0.0, position);
    // Keeps the furthest position, so a late frame doesn't move it back.
    m_lastVideoPosition = std::max(position, m_lastVideoPosition.value_or(0.0));
}

std::optional<double> RecordingTimeline::videoTimestampLocked() const
{
    if (!m_writer)
        return std::nullopt;
    const auto sessionStart = m_writer->sessionStartTimeValue();
    if (!sessionStart)
        return std::nullopt;
    if (m_lastVideoPosition)
        return m_lastVideoPosition;
    const auto last = m_writer->lastPresentationTime();
    if (!last)
        return std::nullopt;
    const double seconds = (*last - *sessionStart).seconds();
    return std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
}

std::optional<double> RecordingTimeline::videoTimestamp() const
{
    std::lock_guard lock(m_mutex);
    return videoTimestampLocked();
}

std::optional<double> RecordingTimeline::recordingTimestampLocked(int64_t now) const
{
    if (!m_startNs)
        return std::nullopt;
    // A pause or interruption still running is subtracted as well, so the time stands still
    // meanwhile. Started at 0 s and paused at 25 s, a recording reads 25 s at 30 s too.
    int64_t out = (now - *m_startNs) - m_offsetNs;
    if (m_pauseStartNs)
        out -= now - *m_pauseStartNs;
    if (m_interruptStartNs)
        out -= (now - *m_interruptStartNs) - m_interruptCoveredNs - overlapNow(now);
    return std::max<int64_t>(0, out) / 1e9;
}

std::optional<double> RecordingTimeline::recordingTimestamp() const
{
    std::lock_guard lock(m_mutex);
    return recordingTimestampLocked(m_clock());
}

std::optional<double> RecordingTimeline::timestamp() const
{
    std::lock_guard lock(m_mutex);
    auto t = videoTimestampLocked();
    if (!t)
        t = recordingTimestampLocked(m_clock());
    if (!t)
        return std::nullopt;
    // Changing from the clock to the video position could step back. If 2.4 s was given and the
    // video says 2.1 s, the answer stays 2.4 s until the video has passed it.
    if (m_lastGiven && *t < *m_lastGiven)
        t = m_lastGiven;
    m_lastGiven = t;
    return t;
}

} // namespace qv

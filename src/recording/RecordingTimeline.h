#pragma once
// The recording's timeline clocks, which stamp everything recorded live (cursor positions,
// clicks, zoom events, the smart zoom's samples):
// - the video clock: where the last frame passed on for writing lies on the written movie's
//   timeline, once the writer's session has started;
// - the wall clock: seconds since the start less what was taken out (pauses, stream
//   downtime), the fallback before the first frame and without a movie writer.
// Both only move forwards: a frame's place is fixed with the writer's offset in force when it
// was written, so a resume that grows the offset cannot pull the last frame's time back; an
// interruption that overlaps a pause takes the shared span out once; and the combined time
// never goes below a time it has already given.
// Thread: any; the capture threads and the window pump note frames, the main thread reads.

#include "platform/core/MediaTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qv {

class MediaWriter;

class RecordingTimeline {
public:
    // CLOCK_MONOTONIC nanoseconds unless a test gives its own.
    using Clock = std::function<int64_t()>;

    explicit RecordingTimeline(Clock clock = {});

    void setWriter(std::shared_ptr<MediaWriter> writer);

    // The recording states in which the wall clock runs: from start() to stop().
    void start();
    void stop();
    void pause();
    // The span to take out of the writers' timelines (the pause, less any part already taken
    // out as stream downtime); 0 when not paused.
    double resume();
    bool isPaused() const;

    void beginInterruption();
    // The downtime to take out of the writers' timelines: the interruption less what of it a
    // pause already covers; 0 when none was in progress.
    double endInterruption();
    bool isInterrupted() const;

    // Seconds taken out of the recording so far.
    double timeOffset() const;

    // A frame handed to the writer with this (source) presentation time.
    void noteVideoFrame(platform::MediaTime presentationTime);

    std::optional<double> videoTimestamp() const;
    std::optional<double> recordingTimestamp() const;
    // The time provider: the video clock, else the wall clock; never less than a time given
    // before.
    std::optional<double> timestamp() const;

private:
    double secondsSince(int64_t ns, int64_t now) const { return (now - ns) / 1e9; }
    std::optional<double> recordingTimestampLocked(int64_t now) const;
    std::optional<double> videoTimestampLocked() const;
    // The part of the running interruption that the running pause covers.
    int64_t overlapNow(int64_t now) const;

    Clock m_clock;
    mutable std::mutex m_mutex;
    std::shared_ptr<MediaWriter> m_writer;
    std::optional<int64_t> m_startNs;
    std::optional<int64_t> m_pauseStartNs;
    std::optional<int64_t> m_interruptStartNs;
    int64_t m_interruptCoveredNs = 0;
    int64_t m_offsetNs = 0;
    std::optional<double> m_lastVideoPosition;
    mutable std::optional<double> m_lastGiven;
};

} // namespace qv

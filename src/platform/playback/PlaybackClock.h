#pragma once
// Internal to the platform layer: a player's clock. Held, it reads one exact media time; running,
// it reads its anchor plus the monotonic time since the anchor, times the rate. The audio thread
// re-anchors it from the sound card's own clock (the time of the sample being heard) while audio
// plays; without audio it simply runs on the monotonic clock.
//
// Running, it never goes back: an anchor behind what it reads slows it (to a stop when need be)
// until it meets the anchored sound, over at least kCatchUpNs, rather than stepping back; an anchor
// ahead of it is taken at once.
//
// A clock may follow a leader (a player's clock that follows no other): while running it then
// reads the leader's time (within its own limit), whatever its own anchors say, so two players
// show one time.
//
// Every change starts a new generation; an anchor that names an older generation (audio still
// playing what a seek or a pause has already replaced) is refused.
// Thread: reads from any thread, lock-free but for a leader's brief handover; writes from any
// thread, one at a time.

#include "platform/core/MediaTime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qv::platform {

class PlaybackClock {
public:
    static constexpr int64_t kCatchUpNs = 250'000'000;

    PlaybackClock();

    // The clock's time; never later than the limit (when one is set).
    MediaTime now() const;
    bool isRunning() const;
    uint64_t generation() const { return m_generation.load(); }

    // Holds at `time`; returns the new generation.
    uint64_t hold(MediaTime time);
    // Holds where the clock reads now; returns the new generation.
    uint64_t holdNow();
    // Runs from `time` at `rate` starting now; returns the new generation.
    uint64_t run(MediaTime time, double rate);
    // Runs from `time` (the media time at monotonic `hostNs`) at `rate`, only while `generation`
    // is still current; keeps the generation. False when refused.
    bool anchor(uint64_t generation, MediaTime time, int64_t hostNs, double rate);
    // The time the clock never passes (the end of the item); invalid for none.
    void setLimit(MediaTime limit);
    // Reads `leader`'s time while running; none: its own. Refused (false) for itself and for a
    // leader that follows a clock itself.
    bool follow(std::shared_ptr<const PlaybackClock> leader);

private:
    // Running: from `value` at `hostNs`, at `slowRate` until `slowUntilNs`, then at `rate`.
    struct Reading {
        int64_t value;
        int32_t timescale;
        int64_t hostNs;
        double rate;
        double slowRate;
        int64_t slowUntilNs;
    };
    Reading read() const;
    // Stores the reading `make` gives for the host time at which it takes over.
    template <typename Make> void write(Make make);
    MediaTime ownTimeAt(const Reading& r, int64_t hostNs) const;
    static int64_t readingAt(const Reading& r, int64_t hostNs);

    std::mutex m_writer;
    std::atomic<uint64_t> m_generation { 0 };
    // A sequence lock: odd while a writer is between its stores.
    std::atomic<uint64_t> m_sequence { 0 };
    std::atomic<int64_t> m_value { 0 };
    std::atomic<int32_t> m_timescale { 1 };
    std::atomic<int64_t> m_hostNs { 0 };
    std::atomic<double> m_rate { 0 };
    std::atomic<double> m_slowRate { 0 };
    std::atomic<int64_t> m_slowUntilNs { 0 };
    std::atomic<int64_t> m_limitNs { INT64_MAX };
    std::atomic<std::shared_ptr<const PlaybackClock>> m_leader;
};

} // namespace qv::platform

#pragma once
// Internal to the platform layer: a player's clock. Held, it reads one exact media time; running,
// it reads its anchor plus the monotonic time since the anchor, times the rate. The audio thread
// re-anchors it from the sound card's own clock (the time of the sample being heard) while audio
// plays; without audio it simply runs on the monotonic clock.
//
// Every change starts a new generation; an anchor that names an older generation (audio still
// playing what a seek or a pause has already replaced) is refused.
// Thread: reads from any thread, lock-free; writes from any thread, one at a time.

#include "platform/core/MediaTime.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace qv::platform {

class PlaybackClock {
public:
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

private:
    struct Reading {
        int64_t value;
        int32_t timescale;
        int64_t hostNs;
        double rate;
    };
    Reading read() const;
    void write(const Reading& reading);

    std::mutex m_writer;
    std::atomic<uint64_t> m_generation { 0 };
    // A sequence lock: odd while a writer is between its stores.
    std::atomic<uint64_t> m_sequence { 0 };
    std::atomic<int64_t> m_value { 0 };
    std::atomic<int32_t> m_timescale { 1 };
    std::atomic<int64_t> m_hostNs { 0 };
    std::atomic<double> m_rate { 0 };
    std::atomic<int64_t> m_limitNs { INT64_MAX };
};

} // namespace qv::platform

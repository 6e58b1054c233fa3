/*
 * Turns an anchor (a media time, the host time it was taken at, and two rates) into the current
 * media time. Writers take turns on m_writer and publish a whole new anchor through write();
 * readers copy it with read(), without that lock, and compute the time from it. hold(), holdNow()
 * and run() raise the generation that anchor() must name. The limit and the leader sit outside the
 * sequence and are applied as the time is read.
 */
#include "platform/playback/PlaybackClock.h"

#include "platform/core/HostClock.h"

#include <algorithm>
#include <cmath>

namespace qv::platform {

namespace {
int64_t toNanoseconds(int64_t value, int32_t timescale)
{
    return MediaTime(value, timescale).convertScale(MediaTime::kDefaultTimescale).value();
}

int64_t toNanoseconds(MediaTime time)
{
    return toNanoseconds(time.value(), time.timescale());
}

double finiteRate(double rate)
{
    return std::isfinite(rate) ? rate : 0;
}
} // namespace

PlaybackClock::PlaybackClock() = default;

PlaybackClock::Reading PlaybackClock::read() const
{
    for (;;) {
        uint64_t before = m_sequence.load();
        if (before & 1)
            continue;
        Reading r { m_value.load(), m_timescale.load(), m_hostNs.load(), m_rate.load(),
            m_slowRate.load(), m_slowUntilNs.load() };
        // The fields are atomic one by one but not together: an unchanged even count shows that no
        // write overlapped the copy, so the value and its host time belong together.
        if (m_sequence.load() == before)
            return r;
    }
}

// The caller holds m_writer. `make` runs while the count is odd, so a read() or now() inside it
// would spin forever; callers fetch the old reading first.
template <typename Make> void PlaybackClock::write(Make make)
{
    m_sequence.fetch_add(1);
    // Stamped now: a reader that finished reading the old reading took its host time before
    // this, so the new one never reads less than the old one did.
    const Reading reading = make(HostClock::nowNanoseconds());
    m_value.store(reading.value);
    m_timescale.store(reading.timescale);
    m_hostNs.store(reading.hostNs);
    m_rate.store(reading.rate);
    m_slowRate.store(reading.slowRate);
    m_slowUntilNs.store(reading.slowUntilNs);
    m_sequence.fetch_add(1);
}

int64_t PlaybackClock::readingAt(const Reading& r, int64_t hostNs)
{
    const int64_t base = toNanoseconds(r.value, r.timescale);
    // Both parts are clamped at zero, so a host time before the anchor reads the anchor itself.
    // With 250 ms slow at 0.6 and then 100 ms at rate 1, the clock gains 150 + 100 = 250 ms.
    const double slow = double(std::max<int64_t>(0, std::min(hostNs, r.slowUntilNs) - r.hostNs));
    const double fast = double(std::max<int64_t>(0, hostNs - std::max(r.hostNs, r.slowUntilNs)));
    return base + std::llround(slow * r.slowRate + fast * r.rate);
}

MediaTime PlaybackClock::ownTimeAt(const Reading& r, int64_t hostNs) const
{
    const int64_t limit = m_limitNs.load();
    // Held: the time is returned in its own timescale, not rounded to nanoseconds, unless the
    // limit cuts it.
    if (r.rate == 0 && r.slowUntilNs <= r.hostNs) {
        if (toNanoseconds(r.value, r.timescale) > limit)
            return MediaTime(limit, MediaTime::kDefaultTimescale);
        return MediaTime(r.value, r.timescale);
    }
    return MediaTime(std::min(readingAt(r, hostNs), limit), MediaTime::kDefaultTimescale);
}

MediaTime PlaybackClock::now() const
{
    // The host time first: see write().
    const int64_t hostNs = HostClock::nowNanoseconds();
    const Reading r = read();
    // A held clock ignores its leader and shows its own time.
    if (r.rate != 0) {
        if (const auto leader = m_leader.load()) {
            const MediaTime time = leader->now();
            const int64_t limit = m_limitNs.load();
            return toNanoseconds(time) > limit ? MediaTime(limit, MediaTime::kDefaultTimescale)
                                               : time;
        }
    }
    return ownTimeAt(r, hostNs);
}

bool PlaybackClock::isRunning() const
{
    return read().rate != 0;
}

uint64_t PlaybackClock::hold(MediaTime time)
{
    std::lock_guard lock(m_writer);
    if (!time.isValid())
        time = MediaTime::zero();
    write([&](int64_t hostNs) {
        return Reading { time.value(), time.timescale(), hostNs, 0, 0, hostNs };
    });
    return ++m_generation;
}

uint64_t PlaybackClock::holdNow()
{
    std::lock_guard lock(m_writer);
    const MediaTime time = now();
    write([&](int64_t hostNs) {
        return Reading { time.value(), time.timescale(), hostNs, 0, 0, hostNs };
    });
    return ++m_generation;
}

uint64_t PlaybackClock::run(MediaTime time, double rate)
{
    std::lock_guard lock(m_writer);
    if (!time.isValid())
        time = MediaTime::zero();
    rate = finiteRate(rate);
    write([&](int64_t hostNs) {
        return Reading { time.value(), time.timescale(), hostNs, rate, rate, hostNs };
    });
    return ++m_generation;
}

bool PlaybackClock::anchor(uint64_t generation, MediaTime time, int64_t hostNs, double rate)
{
    std::lock_guard lock(m_writer);
    // Checked under the writer lock, so no hold or run can slip in between this test and the
    // write.
    if (generation != m_generation.load() || !time.isValid())
        return false;
    rate = std::max(0.0, finiteRate(rate));
    const Reading old = read();
    write([&](int64_t now) {
        // The anchored time as of now, and what the clock reads now.
        const int64_t anchored = toNanoseconds(time) + std::llround(double(now - hostNs) * rate);
        const int64_t current = readingAt(old, now);
        const int64_t ns = MediaTime::kDefaultTimescale;
        if (anchored >= current)
            return Reading { anchored, int32_t(ns), now, rate, rate, now };
        if (rate == 0)
            return Reading { current, int32_t(ns), now, 0, 0, now };
        // Behind: slow down until the sound catches up, at least over kCatchUpNs.
        const double gap = double(current - anchored);
        // The gap closes just as the span ends. At rate 1 a gap of 100 ms gives a span of 250 ms
        // and a slow rate of 1 - 100/250 = 0.6; a gap of 400 ms stretches the span to 400 ms, at a
        // slow rate of 0.
        const double span = std::max(double(kCatchUpNs), gap / rate);
        return Reading { current, int32_t(ns), now, rate, rate - gap / span,
            now + std::llround(span) };
    });
    return true;
}

void PlaybackClock::setLimit(MediaTime limit)
{
    m_limitNs.store(limit.isValid() ? toNanoseconds(limit) : INT64_MAX);
}

bool PlaybackClock::follow(std::shared_ptr<const PlaybackClock> leader)
{
    if (leader && (leader.get() == this || leader->m_leader.load()))
        return false;
    m_leader.store(std::move(leader));
    return true;
}

} // namespace qv::platform

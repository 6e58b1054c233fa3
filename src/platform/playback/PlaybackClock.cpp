#include "platform/playback/PlaybackClock.h"

#include "platform/core/HostClock.h"

#include <cmath>

namespace qv::platform {

namespace {
constexpr int64_t kNs = 1'000'000'000;

int64_t toNanoseconds(int64_t value, int32_t timescale)
{
    return MediaTime(value, timescale).convertScale(MediaTime::kDefaultTimescale).value();
}
} // namespace

PlaybackClock::PlaybackClock() = default;

PlaybackClock::Reading PlaybackClock::read() const
{
    for (;;) {
        uint64_t before = m_sequence.load();
        if (before & 1)
            continue;
        Reading r { m_value.load(), m_timescale.load(), m_hostNs.load(), m_rate.load() };
        if (m_sequence.load() == before)
            return r;
    }
}

void PlaybackClock::write(const Reading& reading)
{
    m_sequence.fetch_add(1);
    m_value.store(reading.value);
    m_timescale.store(reading.timescale);
    m_hostNs.store(reading.hostNs);
    m_rate.store(reading.rate);
    m_sequence.fetch_add(1);
}

MediaTime PlaybackClock::now() const
{
    Reading r = read();
    const int64_t limit = m_limitNs.load();
    if (r.rate == 0) {
        if (toNanoseconds(r.value, r.timescale) > limit)
            return MediaTime(limit, MediaTime::kDefaultTimescale);
        return MediaTime(r.value, r.timescale);
    }
    const double elapsed = static_cast<double>(HostClock::nowNanoseconds() - r.hostNs) * r.rate;
    int64_t ns = toNanoseconds(r.value, r.timescale) + static_cast<int64_t>(std::llround(elapsed));
    if (ns > limit)
        ns = limit;
    return MediaTime(ns, MediaTime::kDefaultTimescale);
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
    write({ time.value(), time.timescale(), 0, 0 });
    return ++m_generation;
}

uint64_t PlaybackClock::holdNow()
{
    std::lock_guard lock(m_writer);
    MediaTime t = now();
    write({ t.value(), t.timescale(), 0, 0 });
    return ++m_generation;
}

uint64_t PlaybackClock::run(MediaTime time, double rate)
{
    std::lock_guard lock(m_writer);
    if (!time.isValid())
        time = MediaTime::zero();
    write({ time.value(), time.timescale(), HostClock::nowNanoseconds(),
        std::isfinite(rate) ? rate : 0 });
    return ++m_generation;
}

bool PlaybackClock::anchor(uint64_t generation, MediaTime time, int64_t hostNs, double rate)
{
    std::lock_guard lock(m_writer);
    if (generation != m_generation.load() || !time.isValid())
        return false;
    write({ time.value(), time.timescale(), hostNs, std::isfinite(rate) ? rate : 0 });
    return true;
}

void PlaybackClock::setLimit(MediaTime limit)
{
    m_limitNs.store(limit.isValid() ? toNanoseconds(limit.value(), limit.timescale()) : INT64_MAX);
}

} // namespace qv::platform

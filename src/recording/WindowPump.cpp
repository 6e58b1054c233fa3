#include "recording/WindowPump.h"

#include "platform/core/Console.h"
#include "platform/core/HostClock.h"
#include "recording/RecordingTimeline.h"
#include "recording/ZoomRenderer.h"
#include "writing/MediaWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

bool samePicture(const platform::PixelBuffer& a, const platform::PixelBuffer& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    const size_t rowBytes = static_cast<size_t>(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0)
            return false;
    return true;
}

} // namespace

WindowPump::WindowPump(std::shared_ptr<MediaWriter> writer, std::shared_ptr<ZoomRenderer> renderer,
    std::shared_ptr<RecordingTimeline> timeline, int frameRate, Clock clock)
    : m_writer(std::move(writer))
    , m_renderer(std::move(renderer))
    , m_timeline(std::move(timeline))
    , m_rate(std::max(1, frameRate))
    , m_clock(
          clock ? std::move(clock) : Clock([] { return platform::HostClock::nowNanoseconds(); }))
    , m_queue(std::make_unique<platform::SerialQueue>("FixedRateZoomPump"))
{
}

WindowPump::~WindowPump()
{
    stop();
}

void WindowPump::setFailureHandler(FailureHandler handler)
{
    m_queue->sync([&] { m_failureHandler = std::move(handler); });
}

void WindowPump::submitFrame(platform::PixelBufferRef frame, platform::MediaTime endTime)
{
    if (!frame)
        return;
    const int64_t endNs = endTime.isValid()
        ? endTime.convertScale(platform::MediaTime::kDefaultTimescale).value()
        : m_clock();
    bool startTimer = false;
    {
        std::lock_guard lock(m_slotMutex);
        m_latest = std::move(frame);
        m_fresh = true;
        m_latestEndNs = std::max(m_latestEndNs, endNs);
        if (!m_startPTS) {
            m_startPTS = endTime;
            startTimer = true;
        }
    }
    if (startTimer) {
        std::lock_guard lock(m_timerMutex);
        if (!m_stopping && !m_timer.joinable()) {
            // Tick 0 is the first frame's own time, not when it reached us: a frame delivered
            // late would otherwise put every picture early by that much. A time ahead of the
            // clock (a frame's end lies a frame after its grab) is waited for.
            m_startNs = endNs;
            m_timer = std::thread([this] { runTimer(); });
        }
    }
}

void WindowPump::runTimer()
{
    pthread_setname_np(pthread_self(), "qv-pump-timer");
    const int64_t periodNs = 1'000'000'000 / m_rate;
    const int64_t startNs = m_startNs;
    std::unique_lock lock(m_timerMutex);
    int64_t next = startNs;
    while (!m_stopping) {
        // The clock may be a test's; the wait only paces the loop, the tick's index comes
        // from the clock itself.
        const int64_t now = m_clock();
        if (now < next) {
            m_timerWake.wait_for(lock, std::chrono::nanoseconds(next - now));
            continue;
        }
        const int64_t n = (now - startNs) / periodNs;
        // A tick still queued or running is not joined by another; the next one takes over.
        if (!m_tickQueued.exchange(true))
            m_queue->async([this, n] {
                tick(n);
                m_tickQueued = false;
            });
        next = startNs + (n + 1) * periodNs;
    }
}

void WindowPump::reportFailure()
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    if (m_failureHandler)
        m_failureHandler();
}

void WindowPump::setPaused(bool paused)
{
    hold(paused || m_recovering, m_paused, paused, m_clock());
}

void WindowPump::setRecovering(bool recovering, std::optional<platform::MediaTime> until)
{
    int64_t endNs = m_clock();
    if (until && until->isValid())
        endNs
            = std::max(endNs, until->convertScale(platform::MediaTime::kDefaultTimescale).value());
    hold(recovering || m_paused, m_recovering, recovering, endNs);
}

void WindowPump::hold(bool held, std::atomic<bool>& flag, bool value, int64_t endNs)
{
    std::lock_guard lock(m_holdMutex);
    const bool wasHeld = m_paused || m_recovering;
    if (held && !wasHeld) {
        m_holdStartNs = m_clock();
        m_holdEndNs.reset();
    }
    flag = value;
    if (!held && wasHeld)
        m_holdEndNs = endNs;
}

bool WindowPump::heldAt(int64_t dueNs)
{
    std::lock_guard lock(m_holdMutex);
    return m_paused || m_recovering
        || (m_holdStartNs && dueNs >= *m_holdStartNs && m_holdEndNs && dueNs < *m_holdEndNs);
}

void WindowPump::tick(int64_t n)
{
    if (!m_writer)
        return;
    if (m_writer->hasFailed()) {
        reportFailure();
        return;
    }
    if (!m_writer->isWriting())
        return;
    const int64_t periodNs = 1'000'000'000 / m_rate;
    const int64_t startNs = m_startNs;
    platform::PixelBufferRef latest;
    bool fresh = false;
    platform::MediaTime start;
    {
        std::lock_guard lock(m_slotMutex);
        // Once the stop has begun, nothing past the newest frame.
        if (m_closed)
            n = std::min(n, (m_latestEndNs - startNs) / periodNs);
        if (n <= m_lastTick || heldAt(startNs + n * periodNs))
            return;
        latest = m_latest;
        fresh = m_fresh;
        m_fresh = false;
        start = m_startPTS.value_or(platform::MediaTime::zero());
    }
    if (!latest)
        return;
    auto render = [&] {
        platform::PixelBufferRef out;
        if (m_renderer) {
            m_renderer->updateAnimation();
            out = m_renderer->processedPixelBuffer(latest, false);
        }
        if (!out)
            out = latest;
        m_lastRenderedInput = latest;
        m_lastProcessed = out;
        ++m_rendered;
        return out;
    };
    if (!m_lastProcessed) {
        // The first frame, at its own time.
        ++m_ticks;
        append(render(), start);
        m_lastTick = 0;
        fresh = false;
        if (n == 0)
            return;
    }
    // Ticks the timer could not deliver in time (a loaded machine) still get their frame, the
    // one shown then, so the movie keeps the rate; at most half a second of them.
    for (int64_t k = std::max(m_lastTick + 1, n - m_rate / 2); k < n; ++k)
        if (!heldAt(startNs + k * periodNs)) {
            ++m_ticks;
            ++m_skipped;
            append(m_lastProcessed, start + platform::MediaTime(k, m_rate));
        }
    m_lastTick = n;
    const platform::MediaTime pts = start + platform::MediaTime(n, m_rate);

    const bool changed
        = fresh && !(m_lastRenderedInput && samePicture(*latest, *m_lastRenderedInput));
    const bool moving = m_renderer && m_renderer->isAnimating();
    platform::PixelBufferRef out;
    if (changed || moving) {
        out = render();
    } else {
        out = m_lastProcessed;
        ++m_skipped;
    }
    ++m_ticks;
    append(out, pts);
}

void WindowPump::append(const platform::PixelBufferRef& frame, platform::MediaTime pts)
{
    if (m_finishing ? m_writer->appendVideoPixelBufferWaiting(frame, pts)
                    : m_writer->appendVideoPixelBuffer(frame, pts)) {
        ++m_written;
        if (m_timeline)
            m_timeline->noteVideoFrame(pts);
        return;
    }
    ++m_dropped;
    if (m_writer->hasFailed())
        reportFailure();
}

void WindowPump::closeAtNewestFrame()
{
    std::lock_guard lock(m_slotMutex);
    m_closed = true;
}

void WindowPump::stopTimer()
{
    {
        std::lock_guard lock(m_timerMutex);
        m_stopping = true;
    }
    m_timerWake.notify_all();
    if (m_timer.joinable())
        m_timer.join();
}

void WindowPump::finish()
{
    closeAtNewestFrame();
    stopTimer();
    // The ticks due up to the newest frame's end, after a tick already queued or running.
    m_queue->sync([this] {
        int64_t endNs = 0;
        {
            std::lock_guard lock(m_slotMutex);
            if (!m_startPTS)
                return;
            endNs = m_latestEndNs;
        }
        // Nothing comes after these to stand in for a dropped one: they wait for the encoder.
        m_finishing = true;
        tick((endNs - m_startNs) / (1'000'000'000 / m_rate));
        m_finishing = false;
    });
}

void WindowPump::stop()
{
    stopTimer();
    // Waits for a tick already queued or running.
    m_queue->sync([] {});
}

bool WindowPump::isRunning() const
{
    std::lock_guard lock(m_timerMutex);
    return m_timer.joinable() && !m_stopping;
}

WindowPump::Stats WindowPump::stats() const
{
    return { m_ticks.load(), m_rendered.load(), m_skipped.load(), m_written.load(),
        m_dropped.load() };
}

void WindowPump::logFrameSkipStats() const
{
    const auto s = stats();
    if (s.ticks <= 0)
        return;
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f", double(s.skipped) / double(s.ticks) * 100.0);
    platform::consoleLine("📊 Frame skip stats: " + std::to_string(s.skipped) + "/"
        + std::to_string(s.ticks) + " frames skipped (" + percent + "%)");
}

} // namespace qv

#include "recording/WindowPump.h"

#include "platform/core/Console.h"
#include "platform/core/HostClock.h"
#include "recording/RecordingTimeline.h"
#include "recording/ZoomRenderer.h"
#include "writing/MediaWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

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
    // The picture is of the moment a frame before its end (the capture's own rate).
    const int64_t capturedNs = endNs - 1'000'000'000 / m_rate;
    bool startTimer = false;
    {
        std::lock_guard lock(m_slotMutex);
        m_pending.push_back({ std::move(frame), capturedNs });
        if (m_pending.size() > kMaxPending) {
            // Ticks far behind (a stalled queue): the oldest stands for the ticks before it.
            m_current = std::move(m_pending.front().frame);
            m_pending.pop_front();
        }
        m_newestCapturedNs = std::max(m_newestCapturedNs, capturedNs);
        m_latestEndNs = std::max(m_latestEndNs, endNs);
        if (!m_startPTS) {
            // Tick 0 is the first frame's own time, not when it reached us: a frame delivered
            // late would otherwise put every picture early by that much. A time ahead of the
            // clock (a frame's end lies a frame after its grab) is waited for.
            m_startPTS = endTime;
            m_startNs = endNs;
            startTimer = true;
        }
    }
    if (startTimer) {
        std::lock_guard lock(m_timerMutex);
        if (!m_stopping && !m_timer.joinable())
            m_timer = std::thread([this] { runTimer(); });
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
                tick(n, INT64_MIN);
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
    bool begins = false;
    {
        std::lock_guard lock(m_holdMutex);
        const bool wasHeld = m_paused || m_recovering;
        begins = held && !wasHeld;
        flag = value;
        if (!held && wasHeld)
            m_holdEndNs = endNs;
    }
    if (!begins)
        return;
    // What reaches the pump from now on is dropped until the hold ends: the ticks due before
    // it take the pictures they have, at once, and then the hold begins for the ticks after.
    const int64_t startNs = m_clock();
    m_queue->sync([this, startNs] {
        tick(dueTickAt(startNs), startNs);
        std::lock_guard lock(m_holdMutex);
        m_holdStartNs = startNs;
        m_holdEndNs.reset();
    });
}

int64_t WindowPump::dueTickAt(int64_t timeNs) const
{
    std::lock_guard lock(m_slotMutex);
    return m_startPTS ? (timeNs - m_startNs) / (1'000'000'000 / m_rate) : -1;
}

bool WindowPump::heldAt(int64_t dueNs)
{
    std::lock_guard lock(m_holdMutex);
    return m_holdStartNs && dueNs >= *m_holdStartNs && (!m_holdEndNs || dueNs < *m_holdEndNs);
}

void WindowPump::tick(int64_t n, int64_t decidedBeforeNs)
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
    const int64_t now = m_clock();
    platform::MediaTime start;
    // The ticks to write now, each with its picture.
    std::vector<std::pair<int64_t, platform::PixelBufferRef>> due;
    {
        std::lock_guard lock(m_slotMutex);
        if (!m_startPTS)
            return;
        start = *m_startPTS;
        const int64_t startNs = m_startNs;
        // Once the stop has begun, nothing past the newest frame.
        if (m_closed)
            n = std::min(n, (m_latestEndNs - startNs) / periodNs);
        for (int64_t k = m_lastTick + 1; k <= n; ++k) {
            const int64_t dueNs = startNs + k * 1'000'000'000 / m_rate; // exact: pts are k / rate
            // Tick 0 shows the first frame. A later tick shows the newest picture captured by
            // its time: known once a later one has come, else taken as it stands after
            // kMaxWaitNs (a capture held up on a loaded machine). A tick that showed the newest
            // frame to reach us by when it ran showed a picture taken after its time when it
            // ran late, and an old one when the picture came late.
            if (k > 0 && dueNs >= decidedBeforeNs && m_newestCapturedNs <= dueNs
                && now < dueNs + kMaxWaitNs)
                break;
            while (!m_pending.empty() && (k == 0 || m_pending.front().capturedNs <= dueNs)) {
                m_current = std::move(m_pending.front().frame);
                m_pending.pop_front();
                if (k == 0)
                    break;
            }
            m_lastTick = k;
            // Ticks the timer delivered late (a loaded machine) still get their picture, up to
            // half a second of them; the first frame always.
            if (!m_current || (k > 0 && k < n - m_rate / 2) || heldAt(dueNs))
                continue;
            due.emplace_back(k, m_current);
        }
    }
    for (const auto& [k, picture] : due)
        write(picture, start + platform::MediaTime(k, m_rate));
}

void WindowPump::write(const platform::PixelBufferRef& picture, platform::MediaTime pts)
{
    const bool changed = picture != m_lastRenderedInput
        && !(m_lastRenderedInput && samePicture(*picture, *m_lastRenderedInput));
    const bool moving = m_renderer && m_renderer->isAnimating();
    platform::PixelBufferRef out = m_lastProcessed;
    if (changed || moving || !out) {
        out = nullptr;
        if (m_renderer) {
            m_renderer->updateAnimation();
            out = m_renderer->processedPixelBuffer(picture, false);
        }
        if (!out)
            out = picture;
        m_lastRenderedInput = picture;
        m_lastProcessed = out;
        ++m_rendered;
    } else {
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
        tick((endNs - m_startNs) / (1'000'000'000 / m_rate), INT64_MAX);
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

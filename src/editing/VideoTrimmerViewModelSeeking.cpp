// Seeks, scrubs and timeline clicks: the editor time moves at once, the player follows through
// a throttled, coalesced stream of seeks; after many seeks the player is rebuilt.

#include "editing/TrimmerText.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/core/Console.h"
#include "platform/core/Formatting.h"
#include "platform/core/MainThread.h"
#include "services/PerformanceProfiler.h"

#include <QPointer>

#include <cmath>
#include <limits>

namespace qv {

using platform::MediaTime;
using platform::Player;
using platform::PlayerItem;

// Limits a time to the movie: with a 10 s item, 12 becomes 10 and -1 becomes 0. The current item's
// duration takes precedence over m_videoDuration. If the duration is invalid, not finite or zero,
// there is no practical upper limit. NaN and infinity both become 0, so an infinite time does not
// mean the end.
double VideoTrimmerViewModel::clampedEditorTime(double time) const
{
    MediaTime duration = m_videoDuration;
    if (auto p = player(); p && p->currentItem())
        duration = p->currentItem()->duration();
    const double d = duration.isValid() ? duration.seconds() : std::nan("");
    const double upper = std::isfinite(d) && d > 0 ? d : std::numeric_limits<double>::max();
    if (!std::isfinite(time))
        return 0;
    return std::min(upper, std::max(time, 0.0));
}

// Moves the clock and the editor time before the player is asked for anything. A throttled call
// only records its target for the coalesced seek; a direct one first drops whatever is pending, so
// that an older target cannot fire after it.
void VideoTrimmerViewModel::seek(double time, bool precise, bool allowThrottling)
{
    const double t = clampedEditorTime(time);
    m_playbackClock->setCurrentTime(t);
    setCurrentTime(t);
    if (allowThrottling) {
        m_pendingSeekTime = t;
        if (precise)
            m_pendingSeekPrecise = true; // one precise request makes the coalesced seek exact
        scheduleCoalescedSeek();
    } else {
        cancelPendingSeek();
        performSeek(t, precise);
    }
}

// Clears each stage a seek can be in: the scheduled work, the recorded request and the seeks the
// item is already carrying out.
void VideoTrimmerViewModel::cancelPendingSeek()
{
    if (m_seekCoalesceWorkItem)
        m_seekCoalesceWorkItem->cancel();
    m_seekCoalesceWorkItem.reset();
    m_pendingSeekTime.reset();
    m_pendingSeekPrecise = false;
    if (auto p = player(); p && p->currentItem())
        p->currentItem()->cancelPendingSeeks();
    // Makes the completion of any earlier precise seek stale, so it can no longer write its time
    // back even if it reports success.
    ++m_seekGeneration;
}

// Issues one seek to the player and counts it towards the next rebuild. Without a player nothing
// is issued or counted.
void VideoTrimmerViewModel::performSeek(double time, bool precise)
{
    auto p = player();
    if (!p)
        return;
    // Clamped again because a coalesced seek runs after a delay, and the item or its duration may
    // have changed since the request.
    const MediaTime target = MediaTime::fromSeconds(clampedEditorTime(time), kTimescale);
    const double start = m_scheduler->now();
    // Raised before the item's seeks are cancelled, so completions set off by that cancelling
    // already see a newer number and leave the editor time alone.
    const std::int64_t generation = ++m_seekGeneration;
    if (p->currentItem())
        p->currentItem()->cancelPendingSeeks();
    QPointer<VideoTrimmerViewModel> self(this);
    // Captured separately from the model so that the elapsed time can still be recorded after the
    // model is gone.
    std::shared_ptr<EditorScheduler> scheduler = m_scheduler;
    emit seekIssued(target.seconds(), precise);
    if (precise) {
        p->seek(target, MediaTime::zero(), MediaTime::zero(),
            [self, scheduler, start, generation](bool finished) {
                PerformanceProfiler::shared().record(
                    "seek.completionTime", scheduler->now() - start);
                // Only the newest precise seek that ran to its end takes the player's position
                // back into the clock and the editor time.
                if (!finished || !self || self->m_seekGeneration != generation)
                    return;
                self->m_playbackClock->refreshFromPlayer(true);
                self->setCurrentTime(self->m_playbackClock->currentTime());
            });
    } else {
        // A tolerant seek may land beside its target, so its completion records the timing only
        // and the editor keeps the time that was asked for.
        const MediaTime tolerance(60, kTimescale);
        p->seek(target, tolerance, tolerance, [scheduler, start](bool) {
            PerformanceProfiler::shared().record("seek.completionTime", scheduler->now() - start);
        });
    }
    m_lastSeekIssuedAt = m_scheduler->now();
    ++m_seekCount;
    scheduleDeferredRefreshCheck();
}

void VideoTrimmerViewModel::scheduleCoalescedSeek()
{
    if (m_seekCoalesceWorkItem)
        return; // it issues whatever is pending when it runs
    // Waits out what is left of the minimum interval. If that were 0.05 s and the last seek went
    // out 0.02 s ago, the delay would be 0.03 s; after a longer rest it is 0.
    const double delay
        = std::max(0.0, kMinSeekInterval - (m_scheduler->now() - m_lastSeekIssuedAt));
    QPointer<VideoTrimmerViewModel> self(this);
    m_seekCoalesceWorkItem = m_scheduler->schedule(delay, [self] {
        if (!self)
            return;
        // A set handle makes scheduleCoalescedSeek() return early, so it is cleared before
        // anything else or no further seek would be queued.
        self->m_seekCoalesceWorkItem.reset();
        if (!self->m_pendingSeekTime)
            return;
        const double t = *self->m_pendingSeekTime;
        const bool precise = self->m_pendingSeekPrecise;
        // Emptied before the seek is issued, because performSeek() emits seekIssued and a request
        // made in response must not be wiped.
        self->m_pendingSeekTime.reset();
        self->m_pendingSeekPrecise = false;
        self->performSeek(t, precise);
    });
}

// Pauses the player and returns whether it was playing, so that the caller can resume later;
// ending the scrub does not do so. The rate has to be read before the pause.
bool VideoTrimmerViewModel::beginScrubbing(double time)
{
    const double t = clampedEditorTime(time);
    auto p = player();
    const bool wasPlaying = p && p->rate() > 0;
    if (p)
        p->pause();
    write(m_isScrubbing, true, &VideoTrimmerViewModel::isScrubbingChanged);
    // Must come before the new target is stored, since it clears the pending time as well.
    cancelPendingSeek();
    m_playbackClock->setCurrentTime(t);
    setCurrentTime(t);
    m_pendingSeekTime = t;
    m_pendingSeekPrecise = false;
    scheduleCoalescedSeek();
    return wasPlaying;
}

// Moves the clock but not the stored editor time, which catches up in endScrubbing(). The flag is
// set here too, so a drag step without a preceding begin also holds off the periodic observer.
void VideoTrimmerViewModel::updateScrubbing(double time)
{
    const double t = clampedEditorTime(time);
    write(m_isScrubbing, true, &VideoTrimmerViewModel::isScrubbingChanged);
    m_playbackClock->setCurrentTime(t);
    m_pendingSeekTime = t;
    m_pendingSeekPrecise = false; // a drag step makes the pending seek tolerant again
    scheduleCoalescedSeek();
}

// Drops the pending drag seek, which would otherwise run after the final one, then seeks precisely
// at once without throttling.
void VideoTrimmerViewModel::endScrubbing(double time)
{
    const double t = clampedEditorTime(time);
    write(m_isScrubbing, false, &VideoTrimmerViewModel::isScrubbingChanged);
    cancelPendingSeek();
    m_playbackClock->setCurrentTime(t);
    setCurrentTime(t);
    performSeek(t, true);
}

// Ends any scrub and seeks precisely like endScrubbing(), but pauses first; playback is not
// resumed here.
void VideoTrimmerViewModel::timelineClickSeek(double time)
{
    const double t = clampedEditorTime(time);
    if (auto p = player())
        p->pause();
    write(m_isScrubbing, false, &VideoTrimmerViewModel::isScrubbingChanged);
    cancelPendingSeek();
    m_playbackClock->setCurrentTime(t);
    setCurrentTime(t);
    performSeek(t, true);
}

// Each issued seek cancels the timer and, from the threshold on, starts it afresh. The rebuild
// therefore waits until 0.3 s have passed without another seek.
void VideoTrimmerViewModel::scheduleDeferredRefreshCheck()
{
    if (m_deferredRefreshTimer)
        m_deferredRefreshTimer->cancel();
    m_deferredRefreshTimer.reset();
    if (m_seekCount < kSeekRefreshThreshold)
        return;
    QPointer<VideoTrimmerViewModel> self(this);
    m_deferredRefreshTimer = m_scheduler->schedule(0.3, [self] {
        if (!self)
            return;
        self->m_deferredRefreshTimer.reset();
        self->refreshPlayerIfNeeded();
    });
}

void VideoTrimmerViewModel::refreshPlayerIfNeeded()
{
    if (!m_fileURL)
        return;
    // The new player takes the old one's place only once its item is ready, so a movie that no
    // longer opens leaves the working player where it is.
    auto asset = platform::Asset::make(*m_fileURL);
    auto item = std::make_shared<PlayerItem>(asset);
    auto rebuilt = std::make_shared<Player>();
    rebuilt->replaceCurrentItem(item);
    // Marks the newest rebuild. If another one starts before this item is ready, the comparison in
    // the slot fails and the older player is discarded.
    m_rebuildPlayer = rebuilt;
    QPointer<VideoTrimmerViewModel> self(this);
    // Allocated before connecting so that the slot can hold the handle it needs to disconnect
    // itself.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(item.get(), &PlayerItem::statusChanged, this,
        [self, connection, rebuilt, item, asset](PlayerItem::Status status) {
            if (status == PlayerItem::Status::unknown)
                return;
            // The player is inside its own signal here: it goes, at the latest, on a later turn.
            platform::runOnMain([keep = rebuilt] {});
            // The slot holds the very item whose signal it is connected to, so the two keep each
            // other alive until this disconnect.
            QObject::disconnect(*connection);
            if (!self || self->m_rebuildPlayer != rebuilt)
                return;
            self->m_rebuildPlayer.reset();
            if (status == PlayerItem::Status::failed) {
                platform::consoleLine("❌ Player item failed: "
                    + (item->error() ? item->error()->message : std::string("Unknown error")));
                return;
            }
            self->swapInRebuiltPlayer(rebuilt, item, asset);
        });
    // Reset when the rebuild begins, so seeks made while the item loads count towards the next
    // one.
    m_seekCount = 0;
    PerformanceProfiler::shared().increment("player.refresh");
}

void VideoTrimmerViewModel::swapInRebuiltPlayer(std::shared_ptr<Player> rebuilt,
    std::shared_ptr<PlayerItem> item, std::shared_ptr<platform::Asset> asset)
{
    // Position and play state are read before anything is changed, because the old player is
    // paused and replaced below.
    auto old = player();
    const MediaTime restore = old ? old->currentTime() : MediaTime::zero();
    const bool wasPlaying = old && old->rate() > 0;
    if (m_timeObserver) {
        if (m_timeObserverPlayer)
            m_timeObserverPlayer->removeTimeObserver(*m_timeObserver);
        m_timeObserver.reset();
        m_timeObserverPlayer.reset();
    }
    if (m_isObservingPlayerItem && m_playerItem) {
        disconnect(m_statusObservation);
        m_isObservingPlayerItem = false;
    }
    if (old)
        old->pause();
    m_asset = std::move(asset);
    m_playerItem = std::move(item);
    m_playerView->setPlayer(rebuilt);
    m_playbackClock->attach(rebuilt);
    QPointer<VideoTrimmerViewModel> self(this);
    const MediaTime tolerance(30, kTimescale);
    // Playback resumes only if it was running before and the seek finished. The clock is refreshed
    // in either case, on the main thread.
    rebuilt->seek(restore, tolerance, tolerance, [self, rebuilt, wasPlaying](bool finished) {
        if (finished && wasPlaying)
            rebuilt->play();
        platform::runOnMain([self] {
            if (self)
                self->m_playbackClock->refreshFromPlayer(true);
        });
    });
    // Takes whatever player() returns, so it has to come after the swap.
    setupTimeObserver();
    // Said once the new player is in place, not when the rebuild began.
    platform::consoleLine("🔄 Refreshed player after " + std::to_string(kSeekRefreshThreshold)
        + " seeks (restoring to " + platform::shortestDecimal(restore.seconds()) + "s)");
}

} // namespace qv

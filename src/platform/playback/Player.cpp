/*
 * Runs one item at a time through a PlaybackPipeline and turns that pipeline's events into
 * signals, seek completions and observer calls. Each event comes to the player's thread with the
 * serial of the pipeline it was made for, and the handlers drop one whose serial is no longer
 * current. Rate, volume and preview size are kept here as well as handed on, so that the next
 * pipeline starts with them. The output, with its clock and latest picture, is shared by
 * successive pipelines and has to be cleared between items.
 */
#include "platform/playback/Player.h"

#include "platform/core/MainThread.h"
#include "platform/ffmpeg/MediaLogging.h"

#include <QTimer>

#include <cmath>
#include <vector>

namespace qv::platform {

Player::Player(QObject* parent)
    : QObject(parent)
    , m_output(std::make_shared<PlaybackPipeline::Output>())
{
}

Player::~Player()
{
    // The calls handed on here hold the completion but not the player, so they do not need it to
    // exist when they run.
    endSeeksWithoutLanding();
    stopPipeline();
    if (m_item)
        m_item->detach();
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item)
{
    if (item == m_item)
        return;
    // Checked before anything is stopped, so a refused item leaves the current one playing. An
    // item has a single player pointer; taking it over would cut it off from the player still
    // running it.
    if (item && item->player() && item->player() != this) {
        qCWarning(lcMedia) << "A player item plays in one player at a time; it stays where it is";
        return;
    }
    endSeeksWithoutLanding();
    stopPipeline();
    if (m_item)
        m_item->detach();
    m_item = std::move(item);
    // The last item's limit, time and picture are cleared once its pipeline is gone and before the
    // next one can write here. With a null item the player stays like this.
    m_output->clock.setLimit(MediaTime::invalid());
    m_output->clock.hold(MediaTime::zero());
    {
        std::lock_guard lock(m_output->frameMutex);
        m_output->latestFrame.reset();
    }
    if (m_item) {
        m_item->attach(this);
        startPipeline();
    }
    emit currentItemChanged();
    emit frameChanged();
    // An item with unknown status stops the timers here, and onReady() starts them again; one that
    // was ready before lets them run at once.
    updateObserverTimers();
}

void Player::startPipeline()
{
    // Stopping and starting both count up: the first item's pipeline gets serial 2, the next
    // item's 4, so a late event that carries 2 is dropped.
    const uint64_t serial = ++m_pipelineSerial;
    PlaybackPipeline::Events events;
    events.ready = [this, serial](MediaTime duration, Size size) {
        runOnThreadOf(this, [this, serial, duration, size] { onReady(serial, duration, size); });
    };
    events.failed = [this, serial](MediaError error) {
        runOnThreadOf(this, [this, serial, error] { onFailed(serial, error); });
    };
    events.seekLanded = [this, serial](uint64_t seekId, MediaTime) {
        runOnThreadOf(this, [this, serial, seekId] { onSeekLanded(serial, seekId); });
    };
    events.reachedEnd = [this, serial](MediaTime time) {
        runOnThreadOf(this, [this, serial, time] { onReachedEnd(serial, time); });
    };
    events.frameShown
        = [this, serial] { runOnThreadOf(this, [this, serial] { onFrameShown(serial); }); };
    // onFrameShown() returns before clearing this flag when the serial is old, so one left set by
    // the last pipeline has to be cleared here.
    m_output->frameNotifyPending = false;
    m_pipeline = std::make_unique<PlaybackPipeline>(
        m_item->asset()->url(), m_output, std::move(events), m_item->asset()->audioMix());
    // Settings made earlier, with or without a pipeline, are given to the new one before it is
    // told to play.
    m_pipeline->setVolume(m_volume);
    m_pipeline->setPreviewSize(m_previewSize);
    m_pipeline->setForwardEnd(m_item->forwardPlaybackEndTime());
    if (m_rate > 0)
        m_pipeline->setPlaying(true, m_rate);
}

void Player::stopPipeline()
{
    ++m_pipelineSerial; // what the old threads posted is ignored from here on
    m_pipeline.reset();
}

void Player::endSeeksWithoutLanding()
{
    // Goes from front to back, so the completions are handed on in the order the seeks were made.
    for (PendingSeek& seek : m_pendingSeeks) {
        if (seek.completion)
            runOnMain([completion = std::move(seek.completion)] { completion(false); });
    }
    m_pendingSeeks.clear();
}

void Player::setRate(double rate)
{
    // There is no reverse play: -1, NaN and infinity all become 0, a pause.
    if (!std::isfinite(rate) || rate < 0)
        rate = 0;
    if (rate == m_rate)
        return;
    m_rate = rate;
    if (m_pipeline)
        m_pipeline->setPlaying(rate > 0, rate);
    emit rateChanged();
    notifyObservers();
    updateObserverTimers();
}

void Player::setVolume(float volume)
{
    // NaN would pass through the clamp, so a volume that is not finite is ignored and the old one
    // stays. A finite one is clamped: 1.5 becomes 1.
    if (!std::isfinite(volume))
        return;
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_pipeline)
        m_pipeline->setVolume(m_volume);
}

void Player::setPreviewSize(Size size)
{
    // A side under one pixel, say 0.5 × 200, makes the whole size empty. This comes before the
    // comparison, so a second unusable size in a row changes nothing.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 1
        || size.height < 1)
        size = {};
    if (size.width == m_previewSize.width && size.height == m_previewSize.height)
        return;
    m_previewSize = size;
    if (m_pipeline)
        m_pipeline->setPreviewSize(m_previewSize);
}

void Player::followTimeOf(const std::shared_ptr<Player>& leader)
{
    std::shared_ptr<const PlaybackClock> clock;
    // This pointer points at the clock but shares ownership of the leader's whole output, so the
    // clock stays valid even after the leader is destroyed.
    if (leader)
        clock = std::shared_ptr<const PlaybackClock>(leader->m_output, &leader->m_output->clock);
    if (!m_output->clock.follow(std::move(clock)))
        qCWarning(lcMedia)
            << "A player follows only a player that follows none; it keeps its own time";
}

MediaTime Player::currentTime() const
{
    return m_output->clock.now();
}

std::shared_ptr<const VideoFrame> Player::latestFrame() const
{
    // The lock covers only the copy of the pointer; the caller's copy then keeps the picture alive
    // when a newer one replaces it.
    std::lock_guard lock(m_output->frameMutex);
    return m_output->latestFrame;
}

void Player::seek(
    MediaTime time, MediaTime toleranceBefore, MediaTime toleranceAfter, SeekCompletion completion)
{
    if (!m_pipeline) {
        if (completion)
            runOnMain([completion = std::move(completion)] { completion(false); });
        return;
    }
    // Older seeks end before the new one is queued, and the new one is queued before the pipeline
    // hears of it, so its id is at the front when its landing is reported.
    endSeeksWithoutLanding();
    const uint64_t id = ++m_nextSeekId;
    m_pendingSeeks.push_back({ id, std::move(completion) });
    m_pipeline->seek({ id, time, toleranceBefore, toleranceAfter });
}

void Player::cancelPendingSeeks()
{
    // Emptying the list also makes onSeekLanded() ignore a landing that was already on its way.
    endSeeksWithoutLanding();
    if (m_pipeline)
        m_pipeline->cancelSeeks();
}

void Player::itemForwardEndChanged()
{
    if (m_pipeline && m_item)
        m_pipeline->setForwardEnd(m_item->forwardPlaybackEndTime());
}

Player::TimeObserverToken Player::addPeriodicTimeObserver(
    MediaTime interval, TimeObserverBlock block)
{
    const TimeObserverToken token = ++m_nextObserver;
    Observer& observer = m_observers[token];
    observer.interval = interval;
    observer.block = std::move(block);
    observer.timer = new QTimer(this);
    observer.timer->setTimerType(Qt::PreciseTimer);
    const double seconds = interval.isValid() ? interval.seconds() : 0;
    // Whole milliseconds, at least 1: 1/30 s gives 33, while 0.0004 s rounds to 0 and becomes 1,
    // as does an invalid interval. A QTimer at 0 would fire on every pass of the event loop.
    observer.timer->setInterval(std::max(1, static_cast<int>(std::lround(seconds * 1000))));
    connect(observer.timer, &QTimer::timeout, this, [this, token] {
        auto it = m_observers.find(token);
        if (it != m_observers.end() && it->second.block)
            it->second.block(currentTime());
    });
    updateObserverTimers();
    return token;
}

void Player::removeTimeObserver(TimeObserverToken token)
{
    auto it = m_observers.find(token);
    if (it == m_observers.end())
        return;
    delete it->second.timer;
    m_observers.erase(it);
}

bool Player::isPlayingNow() const
{
    // A rate above 0 is not enough: after play() on an item still loading, the timers wait for
    // onReady().
    return m_rate > 0 && m_item && m_item->status() == PlayerItem::Status::readyToPlay;
}

void Player::updateObserverTimers()
{
    const bool run = isPlayingNow();
    for (auto& [token, observer] : m_observers) {
        // Starting an active QTimer begins its interval again, so a change of rate from 1 to 2
        // would delay the next call without this test.
        if (run && !observer.timer->isActive())
            observer.timer->start();
        else if (!run)
            observer.timer->stop();
    }
}

void Player::notifyObservers()
{
    // A block may add or remove observers; call those present now that are still there.
    std::vector<TimeObserverToken> tokens;
    for (const auto& entry : m_observers)
        tokens.push_back(entry.first);
    const MediaTime now = currentTime();
    for (TimeObserverToken token : tokens) {
        auto it = m_observers.find(token);
        if (it != m_observers.end() && it->second.block)
            it->second.block(now);
    }
}

void Player::onReady(uint64_t serial, MediaTime duration, Size size)
{
    if (serial != m_pipelineSerial || !m_item)
        return;
    // A slot on statusChanged() may replace the current item; this copy keeps the old one alive
    // until its signal has returned.
    std::shared_ptr<PlayerItem> item = m_item;
    item->becomeReady(duration, size);
    updateObserverTimers();
}

void Player::onFailed(uint64_t serial, MediaError error)
{
    if (serial != m_pipelineSerial || !m_item)
        return;
    std::shared_ptr<PlayerItem> item = m_item;
    item->fail(std::move(error));
    updateObserverTimers();
}

void Player::onSeekLanded(uint64_t serial, uint64_t seekId)
{
    // When seek 8 has replaced seek 7, a late landing of 7 does not match the front and is
    // ignored; its completion was already given false.
    if (serial != m_pipelineSerial || m_pendingSeeks.empty() || m_pendingSeeks.front().id != seekId)
        return;
    // Taken off the list before the call: a completion that calls seek() would otherwise find its
    // own entry still pending and end it with false.
    SeekCompletion completion = std::move(m_pendingSeeks.front().completion);
    m_pendingSeeks.pop_front();
    std::shared_ptr<PlayerItem> item = m_item;
    if (completion)
        completion(true);
    if (item)
        emit item->timeJumped();
    notifyObservers();
}

void Player::onReachedEnd(uint64_t serial, MediaTime time)
{
    if (serial != m_pipelineSerial || !m_pipeline || !m_pipeline->stopAtEnd(time))
        return;
    std::shared_ptr<PlayerItem> item = m_item;
    // Does the work of setRate(0) except for setPlaying(), as the pipeline has just had
    // stopAtEnd(). If the rate is already 0, only the item's signal follows.
    if (m_rate != 0) {
        m_rate = 0;
        emit rateChanged();
        notifyObservers();
        updateObserverTimers();
    }
    if (item)
        emit item->didPlayToEndTime();
}

void Player::onFrameShown(uint64_t serial)
{
    if (serial != m_pipelineSerial)
        return;
    m_output->frameNotifyPending = false;
    emit frameChanged();
}

} // namespace qv::platform

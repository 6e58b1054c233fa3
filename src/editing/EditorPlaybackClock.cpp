#include "editing/EditorPlaybackClock.h"

#include "platform/core/MainThread.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace qv {

EditorPlaybackClock::EditorPlaybackClock(QObject* parent)
    : QObject(parent)
{
}

EditorPlaybackClock::~EditorPlaybackClock()
{
    detach();
}

void EditorPlaybackClock::attach(const std::shared_ptr<platform::Player>& player)
{
    detach();
    m_player = player;
    refreshFromPlayer(true);
    if (!player)
        return;
    // Follows every rate change, and once now for the rate the player has.
    m_rateObservation
        = connect(player.get(), &platform::Player::rateChanged, this, [this] { rateChanged(); });
    rateChanged();
}

void EditorPlaybackClock::rateChanged()
{
    // Acts on the rate when the main thread gets to it, not on the one that triggered it.
    // The work holds the player weakly: work still queued when the application ends is
    // destroyed under the event queue's lock, where a last reference would destroy the player
    // and deadlock in its own removal of its posted events.
    QPointer<EditorPlaybackClock> self(this);
    std::weak_ptr<platform::Player> observed = m_player;
    platform::runOnThreadOf(this, [self, observed] {
        const std::shared_ptr<platform::Player> player = observed.lock();
        if (!self || !player)
            return;
        if (player->rate() > 0) {
            self->startFrameClock();
        } else {
            self->stopFrameClock();
            self->refreshFromPlayer(true);
        }
    });
}

void EditorPlaybackClock::detach()
{
    stopFrameClock();
    if (m_rateObservation) {
        disconnect(m_rateObservation);
        m_rateObservation = {};
    }
    m_player.reset();
}

void EditorPlaybackClock::setCurrentTime(double seconds)
{
    publish(seconds, true);
}

void EditorPlaybackClock::refreshFromPlayer(bool force)
{
    std::shared_ptr<platform::Player> player = m_player.lock();
    if (!player)
        return;
    publish(player->currentTime().seconds(), force);
}

bool EditorPlaybackClock::isTicking() const
{
    return m_frameTimer && m_frameTimer->isActive();
}

int EditorPlaybackClock::tickIntervalMs() const
{
    double interval = kFallbackInterval;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const double rate = screen->refreshRate();
            if (std::isfinite(rate) && rate >= 1)
                interval = 1.0 / rate;
        }
    }
    return std::max(1, static_cast<int>(std::lround(interval * 1000)));
}

void EditorPlaybackClock::startFrameClock()
{
    if (!m_frameTimer) {
        // Made once and reused across pauses.
        m_frameTimer = new QTimer(this);
        m_frameTimer->setTimerType(Qt::PreciseTimer);
        connect(m_frameTimer, &QTimer::timeout, this, [this] { refreshFromPlayer(false); });
    }
    m_frameTimer->setInterval(tickIntervalMs());
    if (!m_frameTimer->isActive())
        m_frameTimer->start();
}

void EditorPlaybackClock::stopFrameClock()
{
    if (m_frameTimer)
        m_frameTimer->stop();
}

void EditorPlaybackClock::publish(double seconds, bool force)
{
    const double value = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    if (!force && std::fabs(m_currentTime - value) < kPublishThreshold)
        return;
    emit objectWillChange();
    m_currentTime = value;
    emit currentTimeChanged(value);
}

} // namespace qv

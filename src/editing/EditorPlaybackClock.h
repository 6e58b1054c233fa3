#pragma once
// The editor's time at display rate. While the attached player plays, a precise timer at the
// screen's refresh rate (1/60 s where the screen does not say, as on Xvfb) reads the player's
// time and publishes it when it moved by 1/240 s or more; while the player stands still nothing
// ticks, and when it stops the time it stopped at is published once. Seeks and scrubs set the
// time directly. A tick notifies only the clock's own observers, never the trimmer model's.
//
// The player is held weakly: once it is gone, refreshes publish nothing.
// Thread: main (every member and signal); rate changes are taken up on the main thread.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which the player's headers need
#include "platform/playback/Player.h"
#endif

#include <QObject>

#include <memory>

class QTimer;

namespace qv {

class EditorPlaybackClock : public QObject {
    Q_OBJECT
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
public:
    static constexpr double kPublishThreshold = 1.0 / 240;
    static constexpr double kFallbackInterval = 1.0 / 60;

    explicit EditorPlaybackClock(QObject* parent = nullptr);
    ~EditorPlaybackClock() override;

    // Never negative, never NaN or infinite.
    double currentTime() const { return m_currentTime; }

    // Detaches, binds to `player` (or none), publishes its time and follows its rate.
    void attach(const std::shared_ptr<platform::Player>& player);
    // Stops ticking and forgets the player; the time stays.
    void detach();
    // Publishes `seconds` unconditionally.
    void setCurrentTime(double seconds);
    // Publishes the player's time, forced or only when it moved by the threshold.
    void refreshFromPlayer(bool force = false);

    bool isTicking() const;
    // Milliseconds between ticks while playing.
    int tickIntervalMs() const;
    bool isAttached() const { return static_cast<bool>(m_rateObservation); }

signals:
    // Before the time is stored (also when it does not change), then after.
    void objectWillChange();
    void currentTimeChanged(double seconds);

private:
    void rateChanged();
    void startFrameClock();
    void stopFrameClock();
    void publish(double seconds, bool force);

    double m_currentTime = 0;
    std::weak_ptr<platform::Player> m_player;
    QMetaObject::Connection m_rateObservation;
    QTimer* m_frameTimer = nullptr;
};

} // namespace qv

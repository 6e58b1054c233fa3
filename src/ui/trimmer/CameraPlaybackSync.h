#pragma once
// Keeps the window's muted camera player in step with the main player while the camera shows, so
// the camera's picture is the export's for the time shown. Playing, the camera player takes its
// time from the main player's clock (which waits for the sound to start), and every 0.1 s of the
// main player's time it is moved there when its time or its picture is more than 0.15 s away
// (tolerance 0.1 s each way): a decoder that fell behind. Paused, every time the main player stops
// at (a pause, a seek, a click, each step of a drag) gets the camera's exact picture of it, one
// seek at a time: a time that comes while one is under way waits for it, replacing any waiting. It
// mirrors play and pause, and reports the time so the picture-in-picture scale follows. It follows
// whatever player the main view holds now (the model rebuilds its player after many seeks), so the
// camera never freezes on a player that is gone.
// Thread: main.

#ifndef Q_MOC_RUN
#include "platform/core/MediaTime.h"
#include "platform/playback/Player.h"
#endif

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qv::platform {
class PlayerView;
}

namespace qv::ui {

class CameraPlaybackSync : public QObject {
    Q_OBJECT
public:
    static constexpr double kDriftThreshold = 0.15; // seconds, exclusive
    static constexpr std::int32_t kTimescale = 600;

    CameraPlaybackSync(platform::PlayerView& mainView,
        std::shared_ptr<platform::Player> cameraPlayer, QObject* parent = nullptr);
    ~CameraPlaybackSync() override;

    // Installs the observers on the main view's player (and on each player it gets later), or
    // removes them.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isInstalled() const { return m_token.has_value(); }

    // One tick with the main player's time: the camera's seek, play and pause.
    void tick(platform::MediaTime time);

signals:
    // After each tick, with the main player's time in seconds.
    void ticked(double seconds);

private:
    void install();
    void remove();
    void mainRateChanged();
    // How far the camera's time or picture lies from the main player's time `t` while playing.
    double drift(double t) const;
    // Seeks the camera, or, paused with a seek under way, has the time wait for it.
    void seekCamera(platform::MediaTime target, platform::MediaTime tolerance);

    platform::PlayerView& m_mainView;
    std::shared_ptr<platform::Player> m_camera;
    std::weak_ptr<platform::Player> m_observed;
    std::optional<platform::Player::TimeObserverToken> m_token;
    QMetaObject::Connection m_rateConnection;
    QMetaObject::Connection m_playerConnection;
    bool m_active = false;
    // The time the paused camera was last sent to exactly; none after playing or a new item.
    std::optional<platform::MediaTime> m_exactAt;
    int m_seeksUnderWay = 0;
    // Paused: the latest time for the camera while its seek is under way, sent when it ends.
    std::optional<platform::MediaTime> m_waitingTarget;
};

} // namespace qv::ui

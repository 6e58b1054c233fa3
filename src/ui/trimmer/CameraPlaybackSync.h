#pragma once
// Keeps the window's muted camera player in step with the main player while the camera shows:
// every 0.1 s of the main player's time it moves the camera player there when they differ by more
// than 0.15 s (tolerance 0.1 s each way), mirrors play and pause, and reports the time so the
// picture-in-picture scale follows. It follows whatever player the main view holds now (the model
// rebuilds its player after many seeks), so the camera never freezes on a player that is gone.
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

    // One tick with the main player's time: drift seek, play and pause.
    void tick(platform::MediaTime time);

signals:
    // After each tick, with the main player's time in seconds.
    void ticked(double seconds);

private:
    void install();
    void remove();
    void mainRateChanged();

    platform::PlayerView& m_mainView;
    std::shared_ptr<platform::Player> m_camera;
    std::weak_ptr<platform::Player> m_observed;
    std::optional<platform::Player::TimeObserverToken> m_token;
    QMetaObject::Connection m_rateConnection;
    QMetaObject::Connection m_playerConnection;
    bool m_active = false;
};

} // namespace qv::ui

#include "ui/trimmer/CameraPlaybackSync.h"

#include "platform/playback/PlayerView.h"

#include <QPointer>

#include <cmath>

namespace qv::ui {

using platform::MediaTime;

CameraPlaybackSync::CameraPlaybackSync(
    platform::PlayerView& mainView, std::shared_ptr<platform::Player> cameraPlayer, QObject* parent)
    : QObject(parent)
    , m_mainView(mainView)
    , m_camera(std::move(cameraPlayer))
{
    m_playerConnection = connect(&m_mainView, &platform::PlayerView::playerChanged, this, [this] {
        if (!m_active)
            return;
        remove();
        install();
    });
}

CameraPlaybackSync::~CameraPlaybackSync()
{
    remove();
}

void CameraPlaybackSync::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        install();
    else
        remove();
}

void CameraPlaybackSync::install()
{
    const auto main = m_mainView.player();
    if (!main || m_token)
        return;
    QPointer<CameraPlaybackSync> self(this);
    std::weak_ptr<platform::Player> weakMain = main;
    m_token = main->addPeriodicTimeObserver(MediaTime(60, kTimescale), [self](MediaTime time) {
        if (self)
            self->tick(time);
    });
    m_observed = main;
    m_rateConnection
        = connect(main.get(), &platform::Player::rateChanged, this, [this] { mainRateChanged(); });
}

void CameraPlaybackSync::remove()
{
    if (m_token) {
        if (auto main = m_observed.lock())
            main->removeTimeObserver(*m_token);
    }
    m_token.reset();
    m_observed.reset();
    disconnect(m_rateConnection);
}

void CameraPlaybackSync::mainRateChanged()
{
    const auto main = m_observed.lock();
    if (!main)
        return;
    if (main->rate() > 0)
        m_camera->play();
    else
        m_camera->pause();
}

void CameraPlaybackSync::tick(MediaTime time)
{
    const auto main = m_observed.lock();
    if (!main || !time.isValid())
        return;
    const double t = time.seconds();
    const double drift = std::abs(m_camera->currentTime().seconds() - t);
    if (m_camera->currentItem() && drift > kDriftThreshold) {
        const MediaTime tolerance(60, kTimescale);
        m_camera->seek(MediaTime::fromSeconds(t, kTimescale), tolerance, tolerance);
    }
    if (main->rate() > 0 && m_camera->rate() == 0)
        m_camera->play();
    else if (main->rate() == 0 && m_camera->rate() != 0)
        m_camera->pause();
    emit ticked(t);
}

} // namespace qv::ui

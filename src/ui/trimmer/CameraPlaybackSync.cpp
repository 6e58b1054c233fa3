/*
 * Makes the camera player follow the main one. install() puts a periodic observer on the main
 * view's player and hands the camera its clock, tick() corrects the camera's position and play
 * state, and seekCamera() runs the seeks. remove() undoes install() and has to come first when the
 * main player is replaced. The methods share a count of seeks under way, one waiting time and the
 * last exact time asked for.
 */
#include "ui/trimmer/CameraPlaybackSync.h"

#include "platform/playback/PlayerView.h"
#include "platform/playback/VideoFrame.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv::ui {

using platform::MediaTime;

CameraPlaybackSync::CameraPlaybackSync(
    platform::PlayerView& mainView, std::shared_ptr<platform::Player> cameraPlayer, QObject* parent)
    : QObject(parent)
    , m_mainView(mainView)
    , m_camera(std::move(cameraPlayer))
{
    // remove() must precede install(), which returns early while a token is held.
    m_playerConnection = connect(&m_mainView, &platform::PlayerView::playerChanged, this, [this] {
        if (!m_active)
            return;
        remove();
        install();
    });
    // A new camera item has not been sought yet: forgetting the exact time lets the next paused
    // tick seek even to the same time, and a waiting time meant for the old item is dropped.
    connect(m_camera.get(), &platform::Player::currentItemChanged, this, [this] {
        m_exactAt.reset();
        m_waitingTarget.reset();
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
    // With no main player nothing is installed, but m_active stays true, so the playerChanged
    // handler installs once a player arrives.
    if (!main || m_token)
        return;
    QPointer<CameraPlaybackSync> self(this);
    std::weak_ptr<platform::Player> weakMain = main;
    // 60 units at a timescale of 600 are 0.1 s.
    m_token = main->addPeriodicTimeObserver(MediaTime(60, kTimescale), [self](MediaTime time) {
        if (self)
            self->tick(time);
    });
    m_observed = main;
    m_exactAt.reset();
    m_camera->followTimeOf(main);
    m_rateConnection
        = connect(main.get(), &platform::Player::rateChanged, this, [this] { mainRateChanged(); });
}

void CameraPlaybackSync::remove()
{
    if (m_token) {
        // The token goes back to the player that issued it, as the view may already hold another.
        // The weak pointer keeps a replaced player from being held alive here.
        if (auto main = m_observed.lock())
            main->removeTimeObserver(*m_token);
    }
    m_token.reset();
    m_observed.reset();
    m_waitingTarget.reset();
    m_camera->followTimeOf(nullptr);
    disconnect(m_rateConnection);
}

// Passes play and pause on at once instead of at the next tick.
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

double CameraPlaybackSync::drift(double t) const
{
    // The camera's clock follows the main one; a picture far from it means its decoder is behind.
    double drift = std::abs(m_camera->currentTime().seconds() - t);
    // The worse of the two distances counts: at t = 10 with the clock at 10.02 and the picture at
    // 9.8 the drift is 0.2, enough for a seek.
    if (const auto picture = m_camera->latestFrame(); picture && picture->time.isValid())
        drift = std::max(drift, std::abs(picture->time.seconds() - t));
    return drift;
}

void CameraPlaybackSync::tick(MediaTime time)
{
    const auto main = m_observed.lock();
    if (!main || !time.isValid())
        return;
    const double t = time.seconds();
    const bool playing = main->rate() > 0;
    std::optional<MediaTime> target;
    MediaTime tolerance = MediaTime::zero();
    // Repeated ticks at one paused time seek only once, because m_exactAt remembers it.
    if (m_camera->currentItem() && !playing) {
        // Paused where the export's frame is the one of exactly this time.
        if (m_exactAt != time)
            target = time;
        m_exactAt = time;
    } else if (m_camera->currentItem()) {
        // Playing makes both paused times stale; clearing them lets the next pause seek exactly
        // even where the last one did.
        m_exactAt.reset();
        m_waitingTarget.reset();
        // A seek under way is left to finish, so a slow decoder is not given a new one at every
        // tick.
        if (m_seeksUnderWay == 0 && drift(t) > kDriftThreshold) {
            target = MediaTime::fromSeconds(t, kTimescale);
            tolerance = MediaTime(60, kTimescale);
        }
    }
    if (target)
        seekCamera(*target, tolerance);
    // Comparing the rates first avoids repeated play() and pause() calls.
    if (playing && m_camera->rate() == 0)
        m_camera->play();
    else if (!playing && m_camera->rate() != 0)
        m_camera->pause();
    emit ticked(t);
}

void CameraPlaybackSync::seekCamera(MediaTime target, MediaTime tolerance)
{
    // Paused, a newer time waits for the exact seek under way rather than end it: ended between
    // two packets, every seek of a drag began again at its key frame, and the camera showed
    // nothing new until the drag slowed down.
    if (m_seeksUnderWay > 0 && tolerance == MediaTime::zero()) {
        m_waitingTarget = target;
        return;
    }
    ++m_seeksUnderWay;
    QPointer<CameraPlaybackSync> self(this);
    // The result flag is ignored: a seek that was cut short must also lower the count and release
    // the waiting time. The main player may have started meanwhile, or the item gone, so both are
    // tested again before the next exact seek.
    m_camera->seek(target, tolerance, tolerance, [self](bool) {
        if (!self || --self->m_seeksUnderWay > 0 || !self->m_waitingTarget)
            return;
        const MediaTime next = *std::exchange(self->m_waitingTarget, std::nullopt);
        const auto main = self->m_observed.lock();
        if (main && main->rate() == 0 && self->m_camera->currentItem())
            self->seekCamera(next, MediaTime::zero());
    });
}

} // namespace qv::ui

/*
 * Plays a camera movie muted and paints its latest frame over the whole widget. The constructor
 * ties the given player to the camera player through a PlayerView of its own and a
 * CameraPlaybackSync, and each frameChanged signal asks for a repaint, which paintEvent serves.
 */
#include "ui/timeline/CameraPlayerLayerView.h"

#include "platform/playback/Player.h"
#include "platform/playback/PlayerItem.h"
#include "platform/playback/PlayerView.h"
#include "ui/style/PlayerVideoWidget.h"
#include "ui/trimmer/CameraPlaybackSync.h"

#include <QPainter>

namespace qv::ui {

CameraPlayerLayerView::CameraPlayerLayerView(const std::filesystem::path& cameraURL,
    std::shared_ptr<platform::Player> syncPlayer, QWidget* parent)
    : QWidget(parent)
    , m_followed(std::make_unique<platform::PlayerView>())
    , m_camera(std::make_shared<platform::Player>())
{
    setObjectName(QStringLiteral("cameraPlayerLayer"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_camera->replaceCurrentItem(
        std::make_shared<platform::PlayerItem>(platform::Asset::make(cameraURL)));
    m_camera->setVolume(0);
    // The same following as the trimmer's own camera picture, on the given player.
    m_followed->setPlayer(std::move(syncPlayer));
    m_sync = new CameraPlaybackSync(*m_followed, m_camera, this);
    m_sync->setActive(true);
    connect(m_camera.get(), &platform::Player::frameChanged, this, qOverload<>(&QWidget::update));
}

CameraPlayerLayerView::~CameraPlayerLayerView()
{
    // The sync was given a reference to *m_followed, so it is deleted while that view still
    // exists. Left to QObject's clean-up of children, it would go only after the members.
    m_sync->setActive(false);
    delete m_sync;
    m_camera->pause();
    m_camera->replaceCurrentItem(nullptr);
}

void CameraPlayerLayerView::paintEvent(QPaintEvent*)
{
    const auto frame = m_camera->latestFrame();
    if (!frame)
        return;
    QPainter painter(this);
    PlayerVideoWidget::paintFrame(painter, QRectF(rect()), frame, true);
}

} // namespace qv::ui

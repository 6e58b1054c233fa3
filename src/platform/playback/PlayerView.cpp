/*
 * Relays the player's picture signal to whoever paints, and runs the trimming mode. The stored
 * handler is that mode's only state: beginTrimming() stores one, and finishTrimming() takes it
 * out, applies the range and calls it.
 */
#include "platform/playback/PlayerView.h"

namespace qv::platform {

PlayerView::PlayerView(QObject* parent)
    : QObject(parent)
{
}

PlayerView::~PlayerView()
{
    disconnect(m_frameConnection);
}

void PlayerView::setPlayer(std::shared_ptr<Player> player)
{
    if (player == m_player)
        return;
    // Without this the view would go on relaying the old player's pictures if someone else keeps
    // that player alive.
    disconnect(m_frameConnection);
    m_player = std::move(player);
    if (m_player)
        m_frameConnection
            = connect(m_player.get(), &Player::frameChanged, this, &PlayerView::frameChanged);
    emit playerChanged();
    emit frameChanged();
}

void PlayerView::setVideoGravity(VideoGravity gravity)
{
    m_gravity = gravity;
    emit videoGravityChanged();
}

void PlayerView::setControlsStyle(ControlsStyle style)
{
    m_controlsStyle = style;
    emit controlsStyleChanged();
}

std::shared_ptr<const VideoFrame> PlayerView::latestFrame() const
{
    return m_player ? m_player->latestFrame() : nullptr;
}

bool PlayerView::canBeginTrimming() const
{
    return !isTrimming() && m_player && m_player->currentItem()
        && m_player->currentItem()->status() == PlayerItem::Status::readyToPlay;
}

void PlayerView::beginTrimming(TrimHandler handler)
{
    if (!canBeginTrimming()) {
        if (handler)
            handler(TrimResult::cancelButton);
        return;
    }
    // isTrimming() tests the handler, so an empty one is replaced by one that does nothing.
    m_trimHandler = handler ? std::move(handler) : [](TrimResult) {};
    emit trimmingChanged();
}

void PlayerView::finishTrimming(TrimResult result, MediaTime start, MediaTime end)
{
    if (!m_trimHandler)
        return;
    // Emptied before the signal and the call, so both find the mode ended and the handler may
    // begin trimming again. A moved-from std::function is not sure to be empty, hence the nullptr.
    TrimHandler handler = std::move(m_trimHandler);
    m_trimHandler = nullptr;
    if (result == TrimResult::okButton && m_player && m_player->currentItem()) {
        const auto& item = m_player->currentItem();
        // Each side counts by itself: an invalid one leaves the item's present point as it was.
        if (start.isValid())
            item->setReversePlaybackEndTime(start);
        if (end.isValid())
            item->setForwardPlaybackEndTime(end);
    }
    emit trimmingChanged();
    handler(result);
}

} // namespace qv::platform

/*
 * Keeps one movie's state and passes what needs a running player on to the one it is attached to.
 * Its player calls attach(), then becomeReady() or fail() as the pipeline reports, and detach() at
 * the end. Failure is final: becomeReady() acts only on an unknown status, while fail() also takes
 * an item that was ready.
 */
#include "platform/playback/PlayerItem.h"

#include "platform/playback/Player.h"

namespace qv::platform {

PlayerItem::PlayerItem(std::shared_ptr<Asset> asset)
    : m_asset(std::move(asset))
{
}

PlayerItem::~PlayerItem() = default;

Player* PlayerItem::player() const
{
    return m_player;
}

void PlayerItem::setReversePlaybackEndTime(MediaTime time)
{
    m_reverseEnd = time;
}

void PlayerItem::setForwardPlaybackEndTime(MediaTime time)
{
    // Stored before the call because the player reads it back from the item; without a player it
    // waits for the next startPipeline().
    m_forwardEnd = time;
    if (m_player)
        m_player->itemForwardEndChanged();
}

MediaTime PlayerItem::currentTime() const
{
    return m_player ? m_player->currentTime() : MediaTime::zero();
}

void PlayerItem::cancelPendingSeeks()
{
    if (m_player)
        m_player->cancelPendingSeeks();
}

void PlayerItem::attach(Player* player)
{
    m_player = player;
}

void PlayerItem::detach()
{
    m_player = nullptr;
}

void PlayerItem::becomeReady(MediaTime duration, Size presentationSize)
{
    if (m_status != Status::unknown)
        return;
    m_duration = duration;
    m_presentationSize = presentationSize;
    m_status = Status::readyToPlay;
    emit statusChanged(m_status);
}

void PlayerItem::fail(MediaError error)
{
    if (m_status == Status::failed)
        return;
    m_error = std::move(error);
    m_status = Status::failed;
    emit statusChanged(m_status);
}

} // namespace qv::platform

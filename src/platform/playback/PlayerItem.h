#pragma once
// One movie as a player plays it: its status (unknown until the player has shown its first
// picture, then ready to play, or failed with FFmpeg's message), its duration and picture size
// once ready, and its in and out points (`reversePlaybackEndTime`, `forwardPlaybackEndTime`):
// playing forward stops at the out point. An item plays in one player at a time.
// Thread: main (the player's thread); its signals are emitted there.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which MediaTime.h needs
#include "platform/core/Geometry.h"
#include "platform/core/MediaTime.h"
#include "platform/ffmpeg/MediaError.h"
#include "platform/playback/Asset.h"
#endif

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace qv::platform {

class Player;

class PlayerItem : public QObject {
    Q_OBJECT
public:
    enum class Status { unknown = 0, readyToPlay = 1, failed = 2 };
    Q_ENUM(Status)

    explicit PlayerItem(std::shared_ptr<Asset> asset);
    ~PlayerItem() override;

    const std::shared_ptr<Asset>& asset() const { return m_asset; }
    Status status() const { return m_status; }
    // The reason of a failure; nothing otherwise.
    const std::optional<MediaError>& error() const { return m_error; }
    // Invalid (indefinite) until ready.
    MediaTime duration() const { return m_duration; }
    Size presentationSize() const { return m_presentationSize; }

    // Invalid: no in or out point.
    MediaTime reversePlaybackEndTime() const { return m_reverseEnd; }
    void setReversePlaybackEndTime(MediaTime time);
    MediaTime forwardPlaybackEndTime() const { return m_forwardEnd; }
    void setForwardPlaybackEndTime(MediaTime time);

    // Its player's time; zero while it is in no player.
    MediaTime currentTime() const;
    // Ends the seeks of its player that have not landed (their completions get false).
    void cancelPendingSeeks();

    Player* player() const;

signals:
    // The new status, after it has been stored.
    void statusChanged(qv::platform::PlayerItem::Status status);
    // The time moved by a seek rather than by playing.
    void timeJumped();
    // Playing forward reached the end (or the out point).
    void didPlayToEndTime();

private:
    friend class Player;
    void attach(Player* player);
    void detach();
    void becomeReady(MediaTime duration, Size presentationSize);
    void fail(MediaError error);

    std::shared_ptr<Asset> m_asset;
    QPointer<Player> m_player;
    Status m_status = Status::unknown;
    std::optional<MediaError> m_error;
    MediaTime m_duration;
    Size m_presentationSize;
    MediaTime m_reverseEnd;
    MediaTime m_forwardEnd;
};

} // namespace qv::platform

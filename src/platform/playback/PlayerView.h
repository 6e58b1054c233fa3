#pragma once
// What a window shows a player through: the player, how the picture fills the view (gravity),
// which built-in controls it shows, the picture last shown, and the view's own trimming mode.
// The windows paint it (ui/); this object holds no pixels of its own.
//
// Trimming: beginTrimming() enters the trimming mode, in which the window shows its trimming
// controls; the window answers with finishTrimming(). OK with a range sets the current item's in
// and out points (reversePlaybackEndTime, forwardPlaybackEndTime); the handler then hears the
// answer, exactly once.
// Thread: main.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which MediaTime.h needs
#include "platform/core/MediaTime.h"
#include "platform/playback/Player.h"
#include "platform/playback/VideoFrame.h"
#endif

#include <QObject>

#include <functional>
#include <memory>

namespace qv::platform {

class PlayerView : public QObject {
    Q_OBJECT
public:
    enum class VideoGravity { resizeAspect, resizeAspectFill, resize };
    Q_ENUM(VideoGravity)
    enum class ControlsStyle { none, inlineControls, floating, minimal };
    Q_ENUM(ControlsStyle)
    enum class TrimResult { okButton = 0, cancelButton = 1 };
    Q_ENUM(TrimResult)
    using TrimHandler = std::function<void(TrimResult result)>;

    explicit PlayerView(QObject* parent = nullptr);
    ~PlayerView() override;

    const std::shared_ptr<Player>& player() const { return m_player; }
    void setPlayer(std::shared_ptr<Player> player);

    VideoGravity videoGravity() const { return m_gravity; }
    void setVideoGravity(VideoGravity gravity);
    ControlsStyle controlsStyle() const { return m_controlsStyle; }
    void setControlsStyle(ControlsStyle style);

    // The player's picture last shown; nothing without a player or before its first picture.
    std::shared_ptr<const VideoFrame> latestFrame() const;

    // True with a player whose item is ready, while no trimming runs.
    bool canBeginTrimming() const;
    bool isTrimming() const { return static_cast<bool>(m_trimHandler); }
    // Enters the trimming mode; without canBeginTrimming() the handler hears cancel at once.
    void beginTrimming(TrimHandler handler);
    // The trimming controls' answer. With OK, valid `start` and `end` become the item's in and
    // out points. Nothing happens outside the trimming mode.
    void finishTrimming(TrimResult result, MediaTime start = MediaTime::invalid(),
        MediaTime end = MediaTime::invalid());

signals:
    void playerChanged();
    void videoGravityChanged();
    void controlsStyleChanged();
    void frameChanged();
    // Entered or left the trimming mode.
    void trimmingChanged();

private:
    std::shared_ptr<Player> m_player;
    QMetaObject::Connection m_frameConnection;
    VideoGravity m_gravity = VideoGravity::resizeAspect;
    ControlsStyle m_controlsStyle = ControlsStyle::inlineControls;
    TrimHandler m_trimHandler;
};

} // namespace qv::platform

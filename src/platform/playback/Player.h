#pragma once
// Plays one item at a time: pictures as BGRA frames for a view to paint, sound through
// PulseAudio. The sound being heard is the clock while audio plays; without an audio track or a
// server the monotonic clock keeps time. Any number of players may play at once.
//
// Seeks: seek() moves to a time within tolerances before and after it (zero for both: the
// picture on screen at exactly that time, and currentTime() reads it). Each completion is called
// once, in the order the seeks were made: true when its seek landed, false when a newer seek, a
// cancel or another item ended it first (its decoding stops there).
//
// Observers: periodic time observers are called every interval while playing, once for every
// time jump and once when playing starts or stops; they, the signals and the completions all
// arrive on the player's thread.
//
// Thread: main (the thread that made it), except currentTime() and latestFrame(), which any
// thread may call and which never wait.

#ifndef Q_MOC_RUN // moc cannot read <compare>, which MediaTime.h needs
#include "platform/core/MediaTime.h"
#include "platform/playback/PlaybackPipeline.h"
#include "platform/playback/PlayerItem.h"
#include "platform/playback/VideoFrame.h"
#endif

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace qv::platform {

class Player : public QObject {
    Q_OBJECT
public:
    using SeekCompletion = std::function<void(bool finished)>;
    using TimeObserverBlock = std::function<void(MediaTime time)>;
    using TimeObserverToken = std::uint64_t;

    explicit Player(QObject* parent = nullptr);
    ~Player() override;

    std::shared_ptr<PlayerItem> currentItem() const { return m_item; }
    // Ends the seeks in flight (false) and starts on `item` at time zero; the rate stays.
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);

    double rate() const { return m_rate; }
    // 0 pauses; above 0 plays forward (sound only at 1).
    void setRate(double rate);
    void play() { setRate(1.0); }
    void pause() { setRate(0.0); }
    float volume() const { return m_volume; }
    void setVolume(float volume);

    // The size a view paints the pictures at (device pixels). Pictures are then made no larger
    // (proportions kept), and those around the current time are decoded ahead at that size on
    // worker threads, within a bounded cache, so seeks near it land without decoding. While
    // paused, a size that wants another size of picture than the one shown makes that picture
    // again at it (frameChanged() then), the time staying. Empty (the default): full-size
    // pictures, nothing decoded ahead.
    Size previewSize() const { return m_previewSize; }
    void setPreviewSize(Size size);

    // While playing, takes its time from `leader`'s clock (none: its own), so that its pictures
    // show the leader's time, whenever the leader's sound starts and however it runs: a muted
    // movie played beside another. Paused, it keeps its own time. A player that follows another
    // leads none.
    void followTimeOf(const std::shared_ptr<Player>& leader);

    // Any thread; never waits.
    MediaTime currentTime() const;
    // The picture last shown; nothing before the first. Any thread.
    std::shared_ptr<const VideoFrame> latestFrame() const;

    void seek(MediaTime time, MediaTime toleranceBefore, MediaTime toleranceAfter,
        SeekCompletion completion = {});
    void cancelPendingSeeks();

    TimeObserverToken addPeriodicTimeObserver(MediaTime interval, TimeObserverBlock block);
    void removeTimeObserver(TimeObserverToken token);
    std::size_t timeObserverCount() const { return m_observers.size(); }

signals:
    void rateChanged();
    void currentItemChanged();
    // A new picture is on screen (latestFrame()).
    void frameChanged();

private:
    friend class PlayerItem;
    void itemForwardEndChanged();

    struct PendingSeek {
        uint64_t id;
        SeekCompletion completion;
    };
    struct Observer {
        MediaTime interval;
        TimeObserverBlock block;
        QTimer* timer = nullptr;
    };

    void startPipeline();
    void stopPipeline();
    void endSeeksWithoutLanding();
    void notifyObservers();
    void updateObserverTimers();
    bool isPlayingNow() const;

    void onReady(uint64_t serial, MediaTime duration, Size size);
    void onFailed(uint64_t serial, MediaError error);
    void onSeekLanded(uint64_t serial, uint64_t seekId);
    void onReachedEnd(uint64_t serial, MediaTime time);
    void onFrameShown(uint64_t serial);

    std::shared_ptr<PlayerItem> m_item;
    std::shared_ptr<PlaybackPipeline::Output> m_output;
    std::unique_ptr<PlaybackPipeline> m_pipeline;
    uint64_t m_pipelineSerial = 0;
    double m_rate = 0;
    float m_volume = 1.0f;
    Size m_previewSize;
    uint64_t m_nextSeekId = 0;
    std::deque<PendingSeek> m_pendingSeeks;
    TimeObserverToken m_nextObserver = 0;
    std::map<TimeObserverToken, Observer> m_observers;
};

} // namespace qv::platform

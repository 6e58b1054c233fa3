/*
 * Carries the player's commands to the video and audio threads through one Shared state. A command
 * locks the mutex, changes the fields and the clock together, then calls commandLocked() so that
 * waiting threads look again. Seek ids tell the threads which seek still counts, and clock
 * generations do the same for the audio's anchors.
 */
#include "platform/playback/PlaybackPipeline.h"

#include "platform/playback/AudioPlaybackThread.h"
#include "platform/playback/VideoPlaybackThread.h"

namespace qv::platform {

namespace {
bool isZeroOrNone(const MediaTime& t)
{
    return !t.isValid() || t <= MediaTime::zero();
}
} // namespace

bool PlaybackPipeline::SeekRequest::isExact() const
{
    return isZeroOrNone(toleranceBefore) && isZeroOrNone(toleranceAfter);
}

// Invalid while neither the duration nor an out point is known, which setLimit() takes as no
// limit.
MediaTime PlaybackPipeline::Shared::endTimeLocked() const
{
    MediaTime end = duration;
    if (forwardEnd.isValid() && forwardEnd >= MediaTime::zero()
        && (!end.isValid() || forwardEnd < end))
        end = forwardEnd;
    return end;
}

// Ids have to grow from seek to seek: after cancelSeeks() with 3 as the latest, 3 and below stay
// abandoned and 4 counts.
bool PlaybackPipeline::Shared::isAbandonedLocked(uint64_t seekId) const
{
    return stop || seekId != latestSeekId || seekId <= cancelledThrough;
}

void PlaybackPipeline::Shared::startRunningLocked(MediaTime time)
{
    if (!playing || rate <= 0)
        return;
    if (audio && audio->state() != AudioPlaybackThread::State::unavailable && rate == 1.0) {
        const bool resume = audioResumable;
        audioResumable = false;
        // The clock stands still at `time` until the audio anchors it with this generation. Rates
        // other than 1 take the branch below, without sound driving the clock.
        const uint64_t generation = clock.hold(time);
        audio->playLocked(time, generation, resume);
    } else {
        clock.run(time, rate);
    }
}

void PlaybackPipeline::Shared::commandLocked()
{
    ++serial;
    wake.notify_all();
}

PlaybackPipeline::PlaybackPipeline(std::filesystem::path file, std::shared_ptr<Output> output,
    Events events, std::shared_ptr<AudioMix> mix)
    : m_shared(std::make_shared<Shared>(std::move(output)))
{
    m_shared->file = std::move(file);
    m_shared->mix = std::move(mix);
    m_shared->events = std::move(events);
    m_audio = std::make_unique<AudioPlaybackThread>(*m_shared);
    m_shared->audio = m_audio.get();
    m_video = std::make_unique<VideoPlaybackThread>(*m_shared);
}

PlaybackPipeline::~PlaybackPipeline()
{
    m_shared->stop = true;
    {
        // Taking the mutex after setting `stop` keeps the wake-up from falling between a waiter's
        // check and its wait.
        std::lock_guard lock(m_shared->mutex);
        m_shared->commandLocked();
    }
    m_audio->requestStop();
    // The video thread goes first, as Shared still holds a plain pointer to the audio object.
    m_video.reset();
    m_audio.reset();
}

void PlaybackPipeline::setPlaying(bool playing, double rate)
{
    std::lock_guard lock(m_shared->mutex);
    Shared& s = *m_shared;
    const bool was = s.playing;
    const double oldRate = s.rate;
    s.playing = playing && rate > 0;
    s.rate = s.playing ? rate : 0;
    s.showPausedPicture = !s.playing && (was || s.showPausedPicture);
    if (s.playing) {
        // While a seek is unsettled the clock stays held at its target; starting it here would run
        // it before the picture is there.
        const bool seeking = s.latestSeekId != s.settledSeekId;
        if (!was)
            s.atEnd = false; // playing again at the end ends again at once
        if ((!was || oldRate != s.rate) && !seeking)
            s.startRunningLocked(s.clock.now());
    } else if (was) {
        // Holding first raises the generation, so a late anchor from the audio cannot set the
        // clock running again.
        s.clock.holdNow();
        s.audio->pauseLocked();
        s.audioResumable = s.audio->state() == AudioPlaybackThread::State::ready;
    }
    s.commandLocked();
}

void PlaybackPipeline::seek(const SeekRequest& request)
{
    std::lock_guard lock(m_shared->mutex);
    Shared& s = *m_shared;
    MediaTime target = request.time.isValid() ? request.time : MediaTime::zero();
    if (target < MediaTime::zero())
        target = MediaTime::zero();
    // With a movie of 10 s, a seek to 12 s holds the clock at 10 s; before the duration is known
    // there is no upper bound.
    if (s.duration.isValid() && target > s.duration)
        target = s.duration;
    s.latestSeekId = request.id;
    s.pendingSeek = request;
    s.showPausedPicture = false; // the seek shows its own picture
    s.clock.hold(target);
    s.atEnd = false;
    s.audio->pauseLocked();
    s.audioResumable = false;
    s.commandLocked();
}

void PlaybackPipeline::cancelSeeks()
{
    std::lock_guard lock(m_shared->mutex);
    Shared& s = *m_shared;
    s.pendingSeek.reset();
    s.cancelledThrough = s.latestSeekId;
    // Counts the seek as settled, so that a later setPlaying() may start the clock.
    s.settledSeekId = s.latestSeekId;
    s.commandLocked();
}

void PlaybackPipeline::setForwardEnd(MediaTime time)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->forwardEnd = time;
    m_shared->clock.setLimit(m_shared->endTimeLocked());
    m_shared->atEnd = false;
    m_shared->commandLocked();
}

void PlaybackPipeline::setPreviewSize(Size size)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->previewSize = size;
    m_shared->commandLocked();
}

void PlaybackPipeline::setVolume(float volume)
{
    m_audio->setVolume(volume);
}

bool PlaybackPipeline::stopAtEnd(MediaTime time)
{
    std::lock_guard lock(m_shared->mutex);
    Shared& s = *m_shared;
    // The report of the end arrives late: a seek since then has cleared atEnd, and a pause has
    // cleared playing.
    if (!s.atEnd || !s.playing)
        return false;
    s.playing = false;
    s.rate = 0;
    s.clock.hold(time);
    s.audio->pauseLocked();
    s.audioResumable = false;
    s.commandLocked();
    return true;
}

} // namespace qv::platform

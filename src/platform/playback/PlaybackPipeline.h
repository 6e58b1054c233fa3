#pragma once
// Internal to the platform layer: the machinery behind one player item while a player plays it.
// A video thread ("qv-video") opens the movie, decodes with FFmpeg's frame threads, lands seeks
// and shows frames when the clock reaches them; an audio thread ("qv-audio") decodes the first
// audio track into a PulseAudio playback stream whose heard position drives the clock. Each
// thread has a demuxer of its own, so neither waits for the other's packets.
//
// Thread: commands come from the player's thread (main); the threads report through `Events`,
// which the player posts back to its own thread. Destroying the pipeline stops and joins both.

#include "platform/core/Geometry.h"
#include "platform/core/MediaTime.h"
#include "platform/ffmpeg/MediaError.h"
#include "platform/playback/PlaybackClock.h"
#include "platform/playback/VideoFrame.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qv::platform {

class AudioMix;
class AudioPlaybackThread;
class VideoPlaybackThread;

class PlaybackPipeline {
public:
    // Called on the pipeline's threads; the player moves them to its own thread.
    struct Events {
        std::function<void(MediaTime duration, Size presentationSize)> ready;
        std::function<void(MediaError error)> failed;
        std::function<void(uint64_t seekId, MediaTime time)> seekLanded;
        std::function<void(MediaTime time)> reachedEnd;
        std::function<void()> frameShown;
    };

    struct SeekRequest {
        uint64_t id = 0; // 0: a seek of the pipeline's own, reported to nobody
        MediaTime time;
        MediaTime toleranceBefore;
        MediaTime toleranceAfter;
        bool isExact() const;
    };

    // What the player keeps across items and reads from any thread: its clock and the picture
    // last shown.
    struct Output {
        PlaybackClock clock;
        std::mutex frameMutex;
        std::shared_ptr<const VideoFrame> latestFrame;
        std::atomic<bool> frameNotifyPending { false };
    };

    // State the threads and the player share; every field below `mutex` is guarded by it.
    struct Shared {
        explicit Shared(std::shared_ptr<Output> out)
            : output(std::move(out))
            , clock(output->clock)
        {
        }
        std::filesystem::path file;
        std::shared_ptr<AudioMix> mix; // heard instead of the file's own sound; none for a movie
        Events events;
        std::shared_ptr<Output> output;
        PlaybackClock& clock;
        std::atomic<bool> stop { false };

        std::mutex mutex;
        std::condition_variable wake; // the video thread waits here
        uint64_t serial = 0; // grows with every command, so waits notice them
        std::optional<SeekRequest> pendingSeek; // the newest seek not yet taken up
        uint64_t latestSeekId = 0;
        uint64_t cancelledThrough = 0; // seeks up to this id are abandoned
        uint64_t settledSeekId = 0; // the latest seek that landed or was cancelled
        bool playing = false;
        double rate = 0;
        bool atEnd = false;
        MediaTime duration; // known once the video thread opened the movie
        MediaTime forwardEnd; // the item's out point; invalid for none
        bool audioResumable = false; // audio was corked by a pause and nothing moved since
        // Paused while playing: the picture of the time the clock stopped at is still to show
        // (it may have been due, or decoded and waiting for its time, when playing stopped).
        bool showPausedPicture = false;
        Size previewSize; // the size pictures are made at and decoded ahead for; empty: none

        // The time playback ends: the out point when it lies within the movie, else its end.
        MediaTime endTimeLocked() const;
        // A seek abandoned (superseded, cancelled or stopped) must not touch anything.
        bool isAbandonedLocked(uint64_t seekId) const;
        // With the lock held: lets the clock run from `time` (through the audio when it plays).
        void startRunningLocked(MediaTime time);
        void commandLocked();
        AudioPlaybackThread* audio = nullptr; // set once before the threads start
    };

    // With a mix, the sound is the mix of its files (`file` being the first).
    PlaybackPipeline(std::filesystem::path file, std::shared_ptr<Output> output, Events events,
        std::shared_ptr<AudioMix> mix = nullptr);
    ~PlaybackPipeline();
    PlaybackPipeline(const PlaybackPipeline&) = delete;
    PlaybackPipeline& operator=(const PlaybackPipeline&) = delete;

    void setPlaying(bool playing, double rate);
    // The clock holds at the target (within the movie) until the seek lands.
    void seek(const SeekRequest& request);
    void cancelSeeks();
    void setForwardEnd(MediaTime time);
    void setVolume(float volume);
    void setPreviewSize(Size size);
    // Called on the player's thread once the end was reported: holds at the end and stops
    // playing, unless a seek or a pause came first (false then).
    bool stopAtEnd(MediaTime time);

private:
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<AudioPlaybackThread> m_audio;
    std::unique_ptr<VideoPlaybackThread> m_video;
};

} // namespace qv::platform

#pragma once
// Internal to the platform layer: the audio half of a playback pipeline. Its thread
// ("qv-audio") decodes the movie's first audio track and writes it to a PulseAudio playback
// stream. While it plays, the stream's interpolated time (the sample being heard, output
// latency included) anchors the pipeline's clock; past the end of the sound (a track shorter
// than the picture) the clock runs on the monotonic clock. A pause corks the stream (a play
// after it uncorks); a seek corks it, and the next play flushes it and starts from the new time.
// Without an audio track, or without a server, it gives up and the clock runs on the monotonic
// clock (a missing server is logged once per process).
//
// Thread: commands under the pipeline's lock from any thread; the work on its own thread.

#include "platform/playback/PlaybackPipeline.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace qv::platform {

class PulseConnection;

class AudioPlaybackThread {
public:
    enum class State { starting, ready, unavailable };

    explicit AudioPlaybackThread(PlaybackPipeline::Shared& shared);
    ~AudioPlaybackThread();
    AudioPlaybackThread(const AudioPlaybackThread&) = delete;
    AudioPlaybackThread& operator=(const AudioPlaybackThread&) = delete;

    State state() const { return m_state.load(); }

    // With the pipeline's lock held. `resume` continues the corked stream where it stopped
    // when that is still possible; otherwise the stream starts afresh at `from`.
    void playLocked(MediaTime from, uint64_t generation, bool resume);
    void pauseLocked();
    void setVolume(float volume);
    // Stops the thread; the destructor joins it.
    void requestStop();

private:
    struct Command {
        bool play = false;
        MediaTime from;
        uint64_t generation = 0;
        bool resume = false;
        uint64_t serial = 0;
    };
    struct Stream;

    void run();
    void wake();
    Command command();

    PlaybackPipeline::Shared& m_shared;
    std::atomic<State> m_state { State::starting };
    std::atomic<float> m_volume { 1.0f };
    std::atomic<bool> m_stop { false };

    std::mutex m_commandMutex; // never held while calling PulseAudio
    Command m_command;

    // Made by the thread, kept until the destructor so commands can always wake it.
    std::unique_ptr<PulseConnection> m_connection;
    std::atomic<bool> m_connected { false };
    std::thread m_thread;
};

} // namespace qv::platform

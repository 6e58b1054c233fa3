#pragma once
// Internal to the platform layer: one connection to the PulseAudio server (a threaded main loop
// with its own thread and a context on it). Used by the audio source list and the audio
// capture; never included outside src/platform/ because it exposes libpulse types.
//
// Thread: created and destroyed on any thread but never on its own loop thread. Every call
// that touches libpulse objects holds the loop lock (Lock) unless it runs in a callback.

#include "platform/audio/AudioCaptureError.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <string>

namespace qv::platform {

class PulseConnection {
public:
    // Connects to the default server and waits until the context is ready.
    // Throws AudioCaptureError with the server's message on failure or timeout.
    explicit PulseConnection(
        const std::string& clientName, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_threaded_mainloop* loop() const { return m_loop; }
    pa_context* context() const { return m_context; }
    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(m_loop); }
    bool inLoopThread() const;

    // Text of the context's last error ("Connection refused", "No such entity", …).
    std::string lastError() const;
    // The context's last error as thrown: "Audio server: " and its text, marked as a refusal
    // when the server denied this client access.
    AudioCaptureError lastFailure() const;

    // Waits (the lock held) until an operation has finished or the timeout passes; false on
    // timeout. The operation's callback must signal the loop.
    bool waitFor(pa_operation* op, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    class Lock {
    public:
        explicit Lock(const PulseConnection& c)
            : m_loop(c.m_loop)
        {
            pa_threaded_mainloop_lock(m_loop);
        }
        ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

private:
    void close();

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

} // namespace qv::platform

#pragma once
// Records one source of the sound server: a source by name (a microphone), the default source,
// or the monitor of the default sink (system audio). Every buffer it hands on is 48,000 Hz,
// 2-channel float planar, stamped with the time on HostClock at which its first sample was
// captured (the stream's reported latency taken off; audio that arrives before the stream has
// timing waits for it), so audio lines up with video that stamps from the same clock. The
// server is asked for 20 ms fragments and a source latency to match. Consecutive buffers are
// contiguous; the sound card's drift is followed by resampling, and only a stall (an overrun, a
// suspended source) starts a new timeline at the measured time (see AudioCaptureTimeline).
//
// Thread: created and started on one owner thread, which also stops or destroys it unless a
// handler does. The buffer, error and conversion-error handlers run on the capture's own loop
// thread ("qv-pulse", a new one for every start()), one call at a time. A handler may call
// stop() or destroy the capture (as long as the owner thread is not touching it then): no
// handler runs after that call but the one making it, and the stream is torn down on the
// thread "qv-pulse-end" once that handler has returned. A later stop(), start() or destructor
// on another thread waits for that teardown. A handler must not call start(), and must not
// block on a thread that may be inside stop() or the destructor: those wait for a running
// handler to return.

#include "platform/audio/AudioSourceInfo.h"
#include "platform/core/SampleBuffer.h"

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qv::platform {

class AudioConversionError;

class AudioSourceCapture {
public:
    enum class TargetKind { namedSource, defaultSource, defaultSinkMonitor };
    struct Target {
        TargetKind kind = TargetKind::defaultSource;
        std::string sourceName; // for NamedSource

        static Target named(std::string name)
        {
            return { TargetKind::namedSource, std::move(name) };
        }
        static Target defaultSource() { return { TargetKind::defaultSource, {} }; }
        static Target systemAudio() { return { TargetKind::defaultSinkMonitor, {} }; }
    };

    using BufferHandler = std::function<void(const SampleBufferRef&)>;
    // Called once when the stream ends without stop(): the source went away or the server died.
    using ErrorHandler = std::function<void(const std::string& message)>;
    // Called for a captured stretch that could not be converted and was dropped; the stream
    // goes on, the next buffer after a gap. Without this handler the failure is logged.
    using ConversionErrorHandler = std::function<void(const AudioConversionError& error)>;

    explicit AudioSourceCapture(Target target);
    ~AudioSourceCapture(); // stops
    AudioSourceCapture(const AudioSourceCapture&) = delete;
    AudioSourceCapture& operator=(const AudioSourceCapture&) = delete;

    // Set before start(); start() takes a copy of each.
    void setBufferHandler(BufferHandler handler);
    void setErrorHandler(ErrorHandler handler);
    void setConversionErrorHandler(ConversionErrorHandler handler);

    // Connects and waits until the stream records. Throws AudioCaptureError with the server's
    // message (no server, no such source, …). Does nothing when already running.
    void start();
    // Ends the stream; no handler runs after it returns (see above for a handler calling it).
    // Safe to call more than once.
    void stop();
    // The end of a recording at `end` (HostClock): the stream runs on until it has handed on
    // everything captured up to that moment, the buffer that passes it cut there and nothing
    // later handed on, so the sound the server still held is not lost. Blocks the calling
    // thread (the owner's, or one it waits for; never a handler) until then, at most as long
    // as the server may hold audio back (about 2.5 s), and not at all for a suspended source.
    // True when the audio reached `end`. Call stop() afterwards.
    bool handOverUntil(MediaTime end);

    bool isRunning() const;
    // The source actually recorded and its own format; valid after a successful start().
    AudioSourceInfo source() const;

private:
    struct State;
    static void tearDown(State& state);

    Target m_target;
    BufferHandler m_bufferHandler;
    ErrorHandler m_errorHandler;
    ConversionErrorHandler m_conversionErrorHandler;

    // The running stream, and the teardown of one a handler stopped: start() on the owner
    // thread and stop() from a handler on the loop thread both reach them.
    mutable std::mutex m_mutex;
    std::unique_ptr<State> m_state;
    std::shared_future<void> m_tearingDown;
    std::thread::id m_tearingDownFrom; // the loop thread whose handler stopped the stream
};

} // namespace qv::platform

#pragma once
// Records one source of the sound server: a source by name (a microphone), the default source,
// or the monitor of the default sink (system audio). Every buffer it hands on is 48,000 Hz,
// 2-channel float planar, stamped with the time on HostClock at which its first sample was
// captured (the stream's reported latency taken off), so audio lines up with video that stamps
// from the same clock. Consecutive buffers are contiguous; a lost stretch (an overrun or a
// suspended source) starts a new timeline at the measured time instead of running late.
//
// Thread: created, started and stopped on one owner thread. The buffer and error handlers run
// on the audio loop's own thread ("qv-pulse"), one call at a time. A handler must not call
// stop() or destroy the capture, and must not block on a thread that might be calling them.

#include "platform/AudioSourceInfo.h"
#include "platform/SampleBuffer.h"

#include <functional>
#include <memory>
#include <string>

namespace qv::platform {

class AudioSourceCapture {
public:
    enum class TargetKind { NamedSource, DefaultSource, DefaultSinkMonitor };
    struct Target {
        TargetKind kind = TargetKind::DefaultSource;
        std::string sourceName; // for NamedSource

        static Target named(std::string name) { return {TargetKind::NamedSource, std::move(name)}; }
        static Target defaultSource() { return {TargetKind::DefaultSource, {}}; }
        static Target systemAudio() { return {TargetKind::DefaultSinkMonitor, {}}; }
    };

    using BufferHandler = std::function<void(const SampleBufferRef&)>;
    // Called once when the stream ends without stop(): the source went away or the server died.
    using ErrorHandler = std::function<void(const std::string& message)>;

    explicit AudioSourceCapture(Target target);
    ~AudioSourceCapture(); // stops
    AudioSourceCapture(const AudioSourceCapture&) = delete;
    AudioSourceCapture& operator=(const AudioSourceCapture&) = delete;

    // Set before start().
    void setBufferHandler(BufferHandler handler);
    void setErrorHandler(ErrorHandler handler);

    // Connects and waits until the stream records. Throws AudioCaptureError with the server's
    // message (no server, no such source, …). Does nothing when already running.
    void start();
    // Ends the stream; no handler runs after it returns. Safe to call more than once.
    void stop();

    bool isRunning() const;
    // The source actually recorded and its own format; valid after a successful start().
    AudioSourceInfo source() const;

private:
    struct State;
    Target m_target;
    std::unique_ptr<State> m_state;
    BufferHandler m_bufferHandler;
    ErrorHandler m_errorHandler;
};

} // namespace qv::platform

#pragma once
// A running screen capture: a thread paced at the settings' frame interval grabs the filter's
// content and hands BGRA frames, stamped from HostClock at the grab, to the output handler.
// With capturesAudio, the default sink's monitor (system audio) comes along as 48 kHz stereo
// buffers on the same clock. When the content goes away (the window closes, the server
// connection drops, the sound server ends the system-audio stream) the stream stops by itself
// and calls the stop handler once.
//
// Threads: start(), stop() and updateConfiguration() are called from one owning thread (main);
// prepare() may run earlier on another thread, handed over to the owner with the stream.
// The output handler runs on the capture thread ("qv.screencap") for screen frames and on the
// sound server's loop thread ("qv-pulse") for audio buffers; the stop handler always runs on
// the capture thread (a system-audio failure is handed over to it). Any handler may call
// stop() or destroy the stream: the threads then end by themselves once it returns. A handler
// must not call start() (it throws) nor block on the owning thread.

#include "platform/core/SampleBuffer.h"
#include "platform/x11/CaptureStreamError.h"
#include "platform/x11/ContentFilter.h"
#include "platform/x11/StreamConfiguration.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qv::platform {

class AudioSourceCapture;

enum class StreamOutputType { screen, audio };

class CaptureStream {
public:
    using OutputHandler = std::function<void(const SampleBufferRef&, StreamOutputType)>;
    using StopHandler = std::function<void(const CaptureStreamError&)>;

    struct Statistics {
        int64_t frames = 0; // frames delivered
        int64_t late = 0; // frame slots missed: half the slot passed before its grab could start
        int64_t cpuNanoseconds = 0; // CPU time of the capture thread
    };

    CaptureStream(ContentFilter filter, StreamConfiguration configuration);
    ~CaptureStream(); // stops as stop() does, without calling the stop handler
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // Install before start().
    void setOutputHandler(OutputHandler handler);
    void setStopHandler(StopHandler handler);

    // Optional, before start(): connects, checks the content and pays for the first grab on the
    // calling thread (any one thread, not the capture thread), so the stream that start() runs
    // delivers its first frame at once. With system audio it also connects the sound and waits
    // (at most 2.5 s) until it flows: a sink with nothing to play can take up to 2 s to serve a
    // new monitor, and what it plays meanwhile never reaches it. Throws CaptureStreamError;
    // start() then tries again.
    void prepare();
    // Connects, checks the content and starts the capture thread; throws CaptureStreamError.
    void start();
    // Stops the picture, lets the system audio catch up with the last frame (at most 300 ms;
    // what comes past it is cut off), stops the audio and joins the capture thread; no handler
    // runs after it returns. Called from a handler, both end at once, and no other handler runs
    // after that one returns. Safe to call twice, or after a stop by itself.
    void stop();
    // New settings, in force from the next frame. Throws CaptureStreamError for settings that
    // cannot be captured (no frame interval, a negative size, a rectangle X11 cannot address).
    void updateConfiguration(const StreamConfiguration& configuration);

    StreamConfiguration configuration() const;
    const ContentFilter& filter() const { return m_filter; }
    bool isRunning() const;
    Statistics statistics() const;

private:
    struct State;
    static std::unique_ptr<AudioSourceCapture> systemAudio(
        const std::shared_ptr<State>& state, uint64_t generation);

    ContentFilter m_filter;
    std::shared_ptr<State> m_state;
};

} // namespace qv::platform

#include "platform/audio/AudioSourceCapture.h"

#include "platform/audio/AudioCaptureError.h"
#include "platform/audio/AudioCaptureTimeline.h"
#include "platform/audio/AudioConversionError.h"
#include "platform/audio/AudioLogging.h"
#include "platform/audio/PulseConnection.h"
#include "platform/core/HostClock.h"
#include "platform/core/SerialQueue.h"

#include <atomic>

namespace qv::platform {

namespace {

constexpr int kFragmentMs = 20;

// Tears down streams that a handler stopped: a loop can't be stopped from its own thread.
// Destroyed at exit after finishing what it holds.
SerialQueue& teardownQueue()
{
    static SerialQueue queue("qv-pulse-end");
    return queue;
}

} // namespace

struct AudioSourceCapture::State {
    std::unique_ptr<PulseConnection> connection;
    pa_stream* stream = nullptr;
    std::unique_ptr<AudioCaptureTimeline> timeline;
    AudioSourceInfo source;
    // Copies, so that a handler that destroys the capture does not destroy itself.
    BufferHandler bufferHandler;
    ErrorHandler errorHandler;
    ConversionErrorHandler conversionErrorHandler;
    std::atomic<bool> running { false };
    // Under the loop lock. Callbacks leave the stream alone while it is set: until start() has
    // it ready, and from the moment stop() begins.
    bool stopping = true;
    bool errorReported = false;
    size_t frameBytes = 0;

    // The capture time of the next frame to read: now, less what the source and the stream
    // buffer hold. A monitor's sink may render ahead, which makes the latency negative.
    int64_t measuredCaptureNs() const
    {
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) < 0)
            latency = 0; // no timing yet
        auto latencyNs = static_cast<int64_t>(latency) * 1000;
        return HostClock::nowNanoseconds() - (negative ? -latencyNs : latencyNs);
    }

    void deliver(const SampleBufferRef& buffer)
    {
        if (stopping || !bufferHandler)
            return;
        try {
            bufferHandler(buffer);
        } catch (const std::exception& e) {
            qCWarning(lcAudio) << "audio buffer handler threw:" << e.what();
        } catch (...) {
            qCWarning(lcAudio) << "audio buffer handler threw";
        }
    }

    void consume(const void* data, size_t bytes)
    {
        auto frames = static_cast<int64_t>(bytes / frameBytes);
        try {
            // No data: a hole in the stream, kept as silence so time runs on.
            timeline->add(static_cast<const float*>(data), frames, measuredCaptureNs());
        } catch (const AudioConversionError& e) {
            if (stopping)
                return;
            if (!conversionErrorHandler) {
                qCWarning(lcAudio) << e.what();
                return;
            }
            try {
                conversionErrorHandler(e);
            } catch (...) {
                qCWarning(lcAudio) << "audio conversion error handler threw";
            }
        }
    }

    void reportError(const std::string& message)
    {
        if (stopping || errorReported)
            return;
        errorReported = true;
        running = false;
        if (!errorHandler)
            return;
        try {
            errorHandler(message);
        } catch (...) {
            qCWarning(lcAudio) << "audio error handler threw";
        }
    }

    static void onRead(pa_stream* s, size_t, void* userdata)
    {
        auto* self = static_cast<State*>(userdata);
        const void* data = nullptr;
        size_t bytes = 0;
        while (!self->stopping && pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &data, &bytes) < 0) {
                self->reportError("Audio source \"" + self->source.name
                    + "\" failed: " + pa_strerror(pa_context_errno(pa_stream_get_context(s))));
                return;
            }
            if (bytes == 0)
                break; // nothing more right now
            self->consume(data, bytes);
            pa_stream_drop(s);
        }
        if (!self->stopping)
            self->timeline->flush();
    }

    static void onState(pa_stream* s, void* userdata)
    {
        auto* self = static_cast<State*>(userdata);
        pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            std::string reason = pa_strerror(pa_context_errno(pa_stream_get_context(s)));
            self->reportError("Audio source \"" + self->source.name + "\" stopped: " + reason);
        }
        pa_threaded_mainloop_signal(self->connection->loop(), 0);
    }

    static void onOverflow(pa_stream*, void* userdata)
    {
        // Data was lost: the next buffer starts a new timeline at its measured time.
        auto* self = static_cast<State*>(userdata);
        if (!self->stopping)
            self->timeline->restart();
    }

    void detachStream()
    {
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_overflow_callback(stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
};

AudioSourceCapture::AudioSourceCapture(Target target)
    : m_target(std::move(target))
{
}

AudioSourceCapture::~AudioSourceCapture()
{
    stop();
}

void AudioSourceCapture::setBufferHandler(BufferHandler handler)
{
    m_bufferHandler = std::move(handler);
}

void AudioSourceCapture::setErrorHandler(ErrorHandler handler)
{
    m_errorHandler = std::move(handler);
}

void AudioSourceCapture::setConversionErrorHandler(ConversionErrorHandler handler)
{
    m_conversionErrorHandler = std::move(handler);
}

bool AudioSourceCapture::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_state && m_state->running;
}

AudioSourceInfo AudioSourceCapture::source() const
{
    std::lock_guard lock(m_mutex);
    return m_state ? m_state->source : AudioSourceInfo {};
}

void AudioSourceCapture::start()
{
    if (isRunning())
        return;
    stop();
    auto state = std::make_unique<State>();
    state->bufferHandler = m_bufferHandler;
    state->errorHandler = m_errorHandler;
    state->conversionErrorHandler = m_conversionErrorHandler;
    state->connection = std::make_unique<PulseConnection>("quorvantelis");
    PulseConnection& c = *state->connection;

    const char* device = nullptr;
    std::string shownTarget = "default source";
    pa_stream_flags_t flags = static_cast<pa_stream_flags_t>(PA_STREAM_FIX_RATE
        | PA_STREAM_FIX_CHANNELS | PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
        | PA_STREAM_INTERPOLATE_TIMING);
    switch (m_target.kind) {
    case TargetKind::namedSource:
        device = m_target.sourceName.c_str();
        shownTarget = m_target.sourceName;
        // The user chose this device: when it goes away we report it rather than silently
        // recording from another one.
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
        break;
    case TargetKind::defaultSource:
        break;
    case TargetKind::defaultSinkMonitor:
        device = "@DEFAULT_MONITOR@";
        shownTarget = "system audio";
        break;
    }
    state->source.name = shownTarget;

    PulseConnection::Lock lock(c);
    // The server fixes rate and channels to the source's own; we ask only for float samples.
    pa_sample_spec sampleFormat { PA_SAMPLE_FLOAT32NE, 48000, 2 };
    state->stream = pa_stream_new(c.context(), "quorvantelis capture", &sampleFormat, nullptr);
    if (!state->stream)
        throw AudioCaptureError("Cannot record from " + shownTarget + ": " + c.lastError());
    // Callbacks leave the stream alone (stopping is set) until it is ready and has a timeline.
    pa_stream_set_state_callback(state->stream, &State::onState, state.get());
    pa_stream_set_read_callback(state->stream, &State::onRead, state.get());
    pa_stream_set_overflow_callback(state->stream, &State::onOverflow, state.get());

    pa_buffer_attr attr {};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentMs * 1000, &sampleFormat));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    auto fail = [&](std::string message) {
        state->detachStream();
        throw AudioCaptureError(std::move(message));
    };
    if (pa_stream_connect_record(state->stream, device, &attr, flags) < 0)
        fail("Cannot record from " + shownTarget + ": " + c.lastError());
    for (;;) {
        pa_stream_state_t s = pa_stream_get_state(state->stream);
        if (s == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(s))
            fail("Cannot record from " + shownTarget + ": " + c.lastError());
        pa_threaded_mainloop_wait(c.loop());
    }
    const pa_sample_spec* actual = pa_stream_get_sample_spec(state->stream);
    state->source.sampleRate = static_cast<int>(actual->rate);
    state->source.channelCount = actual->channels;
    if (const char* name = pa_stream_get_device_name(state->stream))
        state->source.name = name;
    state->source.isMonitor = m_target.kind == TargetKind::defaultSinkMonitor;
    state->frameBytes = pa_frame_size(actual);
    try {
        State* raw = state.get();
        state->timeline = std::make_unique<AudioCaptureTimeline>(state->source.sampleRate,
            state->source.channelCount,
            [raw](const SampleBufferRef& buffer) { raw->deliver(buffer); });
    } catch (const AudioCaptureError& e) {
        fail(e.what());
    }
    state->stopping = false;
    state->running = true;
    // Published while the loop is still locked: a handler that stops the capture finds it.
    std::lock_guard stateLock(m_mutex);
    m_state = std::move(state);
    m_tearingDown = {};
}

void AudioSourceCapture::tearDown(State& state)
{
    {
        PulseConnection::Lock lock(*state.connection);
        state.stopping = true;
        state.running = false;
        state.detachStream();
    }
    // Waits for the loop thread, which may still be finishing the handler that stopped us.
    state.connection.reset();
}

void AudioSourceCapture::stop()
{
    std::unique_ptr<State> state;
    std::shared_future<void> tearingDown;
    bool fromThatLoop = false;
    {
        std::lock_guard lock(m_mutex);
        state = std::move(m_state);
        tearingDown = m_tearingDown;
        fromThatLoop = m_tearingDownFrom == std::this_thread::get_id();
    }
    if (!state) {
        // A handler stopped the stream; its teardown may still be running.
        if (tearingDown.valid() && !fromThatLoop)
            tearingDown.wait();
        return;
    }
    if (!state->connection->inLoopThread()) {
        tearDown(*state);
        return;
    }
    // Called from one of our handlers, the loop locked: silence the stream now and tear it down
    // on another thread once the handler has returned and the loop lets go.
    state->stopping = true;
    state->running = false;
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> finished = done->get_future().share();
    std::shared_ptr<State> retired(std::move(state));
    teardownQueue().async([retired, done]() mutable {
        tearDown(*retired);
        retired.reset(); // the handlers' copies go before anyone waiting hears of the end
        done->set_value();
    });
    std::lock_guard lock(m_mutex);
    m_tearingDown = finished;
    m_tearingDownFrom = std::this_thread::get_id();
}

} // namespace qv::platform

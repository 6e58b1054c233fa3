#include "platform/audio/AudioSourceCapture.h"

#include "platform/audio/AudioBufferCut.h"
#include "platform/audio/AudioCaptureError.h"
#include "platform/audio/AudioCaptureTimeline.h"
#include "platform/audio/AudioConversionError.h"
#include "platform/audio/AudioLogging.h"
#include "platform/audio/PulseConnection.h"
#include "platform/core/HostClock.h"
#include "platform/core/SerialQueue.h"

#include <pulse/rtclock.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <ctime>

namespace qv::platform {

namespace {

constexpr int kFragmentMs = 20;
// How long a server may hold audio back: its default buffering, which a source's first
// delivery may still wait out when the stream joins it, and a sine source's fixed latency.
constexpr int64_t kServerHoldNs = 2'000'000'000;
// Scheduling on a loaded machine on top.
constexpr int64_t kHandOverSlackNs = 500'000'000;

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
    // Under the loop lock: a timing report asked for, and whether reading waits for one (at
    // the start, and after the stream lost data or its source was suspended or changed: the
    // last report no longer tells where the next frame was captured).
    pa_operation* timingRequest = nullptr;
    bool awaitingReport = true;
    pa_time_event* firstRead = nullptr;

    // How far the audio handed on reaches, for an owner waiting on another thread; shared so
    // that the wait outlives a handler's stop.
    struct Progress {
        // Nothing past this moment (HostClock ns) is handed on once the owner has named an end.
        std::atomic<int64_t> cutNs { INT64_MAX };
        std::mutex mutex;
        std::condition_variable changed;
        int64_t handedUpToNs = INT64_MIN;
        bool ended = false;
    };
    std::shared_ptr<Progress> progress = std::make_shared<Progress>();

    // Owners inside handOverUntil(), which reach the stream under the loop lock alone: the loop
    // lock is taken before the capture's lock everywhere (start() and the handlers hold it when
    // they take ours), so the owner lets go of ours first. The teardown waits for them, so the
    // connection and the stream outlive their use.
    std::mutex usersMutex;
    std::condition_variable usersGone;
    int users = 0;

    void releaseUser()
    {
        std::lock_guard lock(usersMutex);
        if (--users == 0)
            usersGone.notify_all();
    }
    void waitForUsers()
    {
        std::unique_lock lock(usersMutex);
        usersGone.wait(lock, [this] { return users == 0; });
    }

    // The server's interpolated measure of how long ago the next frame to read was captured:
    // what the source and the stream's buffers hold. A monitor's sink may render ahead, which
    // makes the latency negative. None before the stream's first timing information.
    std::optional<int64_t> latencyNs() const
    {
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) < 0)
            return std::nullopt;
        const auto ns = static_cast<int64_t>(latency) * 1000;
        return negative ? -ns : ns;
    }

    int64_t bytesToNs(int64_t bytes) const
    {
        const int64_t frames = bytes / static_cast<int64_t>(frameBytes);
        const int64_t rate = source.sampleRate;
        return frames / rate * 1'000'000'000 + frames % rate * 1'000'000'000 / rate;
    }

    // The capture time of the next frame to read, from the server's latest timing report: at
    // its own moment of measuring, the stream had been handed everything captured up to its
    // write index, the source held its latency more, and a monitor's sink had rendered its
    // latency ahead of playing. Positions in the stream keep their capture times, so this
    // holds however late the frame is read. None when the report says nothing of this
    // stream's data yet (made before any reached it) or its indexes are unknown.
    std::optional<int64_t> reportedCaptureNs() const
    {
        const pa_timing_info* t = pa_stream_get_timing_info(stream);
        if (!t || t->read_index_corrupt || t->write_index_corrupt || t->write_index <= 0
            || t->read_index < 0 || frameBytes == 0 || source.sampleRate <= 0)
            return std::nullopt;
        timespec real {}, mono {};
        clock_gettime(CLOCK_REALTIME, &real);
        clock_gettime(CLOCK_MONOTONIC, &mono);
        // The report's moment is on the wall clock.
        const int64_t wallToHost = (int64_t(mono.tv_sec) - int64_t(real.tv_sec)) * 1'000'000'000
            + (int64_t(mono.tv_nsec) - int64_t(real.tv_nsec));
        const int64_t measuredAt = int64_t(t->timestamp.tv_sec) * 1'000'000'000
            + int64_t(t->timestamp.tv_usec) * 1000 + wallToHost;
        const int64_t capturedUpTo = bytesToNs(t->write_index) + int64_t(t->source_usec) * 1000
            - int64_t(t->sink_usec) * 1000;
        return measuredAt - (capturedUpTo - bytesToNs(t->read_index));
    }

    // The capture time of the next frame to read: from the server's report, or else now less
    // its interpolated latency (the time of reading when it has none).
    int64_t measuredCaptureNs() const
    {
        if (const auto reported = reportedCaptureNs())
            return *reported;
        return HostClock::nowNanoseconds() - latencyNs().value_or(0);
    }

    void deliver(const SampleBufferRef& buffer)
    {
        if (stopping || !bufferHandler)
            return;
        // Once the owner has named the end, nothing past it.
        const int64_t cut = progress->cutNs;
        const SampleBufferRef handed = cut == INT64_MAX ? buffer : audioBefore(buffer, cut);
        if (handed) {
            try {
                bufferHandler(handed);
            } catch (const std::exception& e) {
                qCWarning(lcAudio) << "audio buffer handler threw:" << e.what();
            } catch (...) {
                qCWarning(lcAudio) << "audio buffer handler threw";
            }
        }
        const MediaTime end = buffer->presentationTime() + buffer->duration();
        {
            std::lock_guard lock(progress->mutex);
            progress->handedUpToNs = std::max(
                progress->handedUpToNs, end.convertScale(MediaTime::kDefaultTimescale).value());
        }
        progress->changed.notify_all();
    }

    void noteEnded()
    {
        {
            std::lock_guard lock(progress->mutex);
            progress->ended = true;
        }
        progress->changed.notify_all();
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
        noteEnded();
        if (!errorHandler)
            return;
        try {
            errorHandler(message);
        } catch (...) {
            qCWarning(lcAudio) << "audio error handler threw";
        }
    }

    static void onRead(pa_stream*, size_t, void* userdata)
    {
        static_cast<State*>(userdata)->readAvailable();
    }

    // Reads what the stream holds. Its stamps come from the server's timing reports, so audio
    // that arrives before a report has seen it (the first delivery, read late or not) waits
    // for one instead of being stamped from a guess.
    void readAvailable()
    {
        if (stopping || pa_stream_readable_size(stream) == 0)
            return;
        if (awaitingReport) {
            requestTiming();
            return;
        }
        const void* data = nullptr;
        size_t bytes = 0;
        while (!stopping && pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &data, &bytes) < 0) {
                reportError("Audio source \"" + source.name
                    + "\" failed: " + pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
                return;
            }
            if (bytes == 0)
                break; // nothing more right now
            consume(data, bytes);
            pa_stream_drop(stream);
        }
        if (!stopping)
            timeline->flush();
    }

    // Asks for a timing report made after the data waiting to be read arrived.
    void requestTiming()
    {
        if (timingRequest)
            return;
        timingRequest = pa_stream_update_timing_info(stream, &State::onTiming, this);
        if (!timingRequest)
            awaitingReport = false; // the server can't be asked: read as before
    }

    void awaitReport()
    {
        awaitingReport = true;
        if (timingRequest) {
            // One asked for before this: its report may predate the change.
            pa_operation_cancel(timingRequest);
            pa_operation_unref(timingRequest);
            timingRequest = nullptr;
        }
    }

    static void onTiming(pa_stream*, int, void* userdata)
    {
        auto* self = static_cast<State*>(userdata);
        if (self->timingRequest) {
            pa_operation_unref(self->timingRequest);
            self->timingRequest = nullptr;
        }
        self->awaitingReport = false;
        self->readAvailable();
    }

    // The source was suspended or resumed, or the stream moved to another: its capture times
    // jump.
    static void onSourceChange(pa_stream*, void* userdata)
    {
        auto* self = static_cast<State*>(userdata);
        if (self->stopping)
            return;
        self->awaitReport();
        self->readAvailable();
    }

    // What arrived while start() made the stream ready is read at once, not with the next
    // delivery (a source with a fixed latency delivers seconds apart).
    static void onFirstRead(
        pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* userdata)
    {
        auto* self = static_cast<State*>(userdata);
        api->time_free(event);
        self->firstRead = nullptr;
        self->readAvailable();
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
        if (self->stopping)
            return;
        self->timeline->restart();
        self->awaitReport(); // the server's read index moved past the lost data
        self->readAvailable();
    }

    void detachStream()
    {
        if (firstRead) {
            connection->api()->time_free(firstRead);
            firstRead = nullptr;
        }
        if (timingRequest) {
            pa_operation_cancel(timingRequest);
            pa_operation_unref(timingRequest);
            timingRequest = nullptr;
        }
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_overflow_callback(stream, nullptr, nullptr);
        pa_stream_set_suspended_callback(stream, nullptr, nullptr);
        pa_stream_set_moved_callback(stream, nullptr, nullptr);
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
    // The source's latency is set to the fragment where it can be (a source with a fixed
    // latency hands over that much at a time). Early requests would keep the fragment short
    // for those too, but the server then misreports a monitor's latency (system audio came
    // out 0.34 s late).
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
    pa_stream_set_suspended_callback(state->stream, &State::onSourceChange, state.get());
    pa_stream_set_moved_callback(state->stream, &State::onSourceChange, state.get());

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
    state->firstRead
        = pa_context_rttime_new(c.context(), pa_rtclock_now(), &State::onFirstRead, state.get());
    // Published while the loop is still locked: a handler that stops the capture finds it.
    std::lock_guard stateLock(m_mutex);
    m_state = std::move(state);
    m_tearingDown = {};
}

bool AudioSourceCapture::handOverUntil(MediaTime end)
{
    if (!end.isValid())
        return false;
    const int64_t endNs = end.convertScale(MediaTime::kDefaultTimescale).value();
    std::shared_ptr<State::Progress> progress;
    int64_t holdNs = kServerHoldNs;
    {
        State* state = nullptr;
        {
            std::lock_guard lock(m_mutex);
            state = m_state.get();
            if (!state)
                return false;
            std::lock_guard users(state->usersMutex);
            ++state->users;
        }
        // Declared before the loop lock, so released after it: the teardown may then go on.
        struct Release {
            State* state;
            ~Release() { state->releaseUser(); }
        } release { state };
        PulseConnection::Lock loop(*state->connection);
        if (state->stopping || !state->stream || pa_stream_is_suspended(state->stream) == 1)
            return false;
        progress = state->progress;
        progress->cutNs = endNs;
        // A source whose own latency is longer holds its audio back that much longer.
        if (const pa_timing_info* timing = pa_stream_get_timing_info(state->stream))
            holdNs = std::max(holdNs, static_cast<int64_t>(timing->configured_source_usec) * 1000);
    }
    // Not under the capture's lock: a handler that stops the capture takes it.
    std::unique_lock wait(progress->mutex);
    progress->changed.wait_for(wait, std::chrono::nanoseconds(holdNs + kHandOverSlackNs),
        [&] { return progress->handedUpToNs >= endNs || progress->ended; });
    return progress->handedUpToNs >= endNs;
}

void AudioSourceCapture::tearDown(State& state)
{
    state.waitForUsers();
    {
        PulseConnection::Lock lock(*state.connection);
        state.stopping = true;
        state.running = false;
        state.detachStream();
    }
    state.noteEnded();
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
    state->noteEnded();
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

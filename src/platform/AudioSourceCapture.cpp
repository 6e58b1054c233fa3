#include "platform/AudioSourceCapture.h"

#include "platform/AudioCaptureError.h"
#include "platform/AudioConverter.h"
#include "platform/HostClock.h"
#include "platform/Logging.h"
#include "platform/PulseConnection.h"

#include <atomic>
#include <cmath>
#include <climits>
#include <cstdlib>

namespace qv::platform {

namespace {
// Drift between the contiguous timeline and the measured capture time beyond which the
// timeline starts again at the measured time (lost data, a suspended source, a clock jump).
// The measured time is steady to well under a millisecond (the latency is interpolated from
// the server's timing), while a lost fragment is 10 ms or more.
constexpr int64_t kRealignThresholdNs = 8'000'000;
constexpr int kFragmentMs = 20;
} // namespace

struct AudioSourceCapture::State {
    std::unique_ptr<PulseConnection> connection;
    pa_stream* stream = nullptr;
    std::unique_ptr<AudioConverter> converter;
    AudioSourceInfo source;
    BufferHandler* bufferHandler = nullptr;
    ErrorHandler* errorHandler = nullptr;
    std::atomic<bool> running{false};
    bool stopping = false; // under the loop lock
    bool errorReported = false;
    size_t frameBytes = 0;

    // Timeline of input frames on HostClock (loop thread only).
    bool anchored = false;
    int64_t anchorNs = 0;
    int64_t framesSinceAnchor = 0;

    int64_t expectedNs() const
    {
        return anchorNs + framesSinceAnchor * 1'000'000'000LL / source.sampleRate;
    }

    int64_t measuredCaptureNs()
    {
        pa_usec_t latency = 0;
        int negative = 0;
        int rc = pa_stream_get_latency(stream, &latency, &negative);
        if (rc < 0 || negative)
            latency = 0;
        return HostClock::nowNanoseconds() - static_cast<int64_t>(latency) * 1000;
    }

    // End of the last buffer handed on; a new timeline never reaches back before it.
    int64_t lastEndNs = INT64_MIN;

    void deliver(AudioPCMBufferRef pcm, int64_t inputEndNs)
    {
        if (!pcm || pcm->frameLength == 0)
            return;
        // The converter's output ends `delayFrames` before the end of the input it has seen.
        int64_t outFrames = pcm->frameLength + converter->delayFrames();
        int64_t ptsNs = inputEndNs - outFrames * 1'000'000'000LL / AudioConverter::kTargetSampleRate;
        if (ptsNs < lastEndNs) {
            // The source handed over a stretch again (a monitor whose sink rewound and rendered
            // anew): keep time moving forward and drop what overlaps the buffer before.
            int64_t overlap = (lastEndNs - ptsNs) * AudioConverter::kTargetSampleRate / 1'000'000'000LL;
            if (overlap >= pcm->frameLength)
                return;
            for (auto& plane : pcm->planes)
                plane.erase(plane.begin(), plane.begin() + overlap);
            pcm->frameLength -= overlap;
            ptsNs = lastEndNs;
        }
        lastEndNs = ptsNs + pcm->frameLength * 1'000'000'000LL / AudioConverter::kTargetSampleRate;
        auto buffer = SampleBuffer::audio(pcm, HostClock::fromNanoseconds(ptsNs),
                                          MediaTime(pcm->frameLength, AudioConverter::kTargetSampleRate));
        if (bufferHandler && *bufferHandler) {
            try {
                (*bufferHandler)(buffer);
            } catch (const std::exception& e) {
                qCWarning(lcPlatform) << "audio buffer handler threw:" << e.what();
            } catch (...) {
                qCWarning(lcPlatform) << "audio buffer handler threw";
            }
        }
    }

    // Converted audio of the current read, handed on as one buffer at its end.
    AudioPCMBufferRef pending;

    void flush()
    {
        if (pending && pending->frameLength > 0)
            deliver(pending, expectedNs());
        pending.reset();
    }

    void append(const AudioPCMBufferRef& pcm)
    {
        if (!pending) {
            pending = pcm;
            return;
        }
        for (int c = 0; c < pending->channelCount; ++c)
            pending->planes[size_t(c)].insert(pending->planes[size_t(c)].end(),
                                              pcm->planes[size_t(c)].begin(), pcm->planes[size_t(c)].end());
        pending->frameLength += pcm->frameLength;
    }

    void consume(const void* data, size_t bytes)
    {
        int64_t frames = static_cast<int64_t>(bytes / frameBytes);
        if (frames == 0)
            return;
        int64_t measured = measuredCaptureNs();
        if (!anchored || std::llabs(measured - expectedNs()) > kRealignThresholdNs) {
            flush();
            anchored = true;
            anchorNs = measured;
            framesSinceAnchor = 0;
        }
        AudioPCMBufferRef pcm;
        try {
            pcm = data ? converter->convert(static_cast<const float*>(data), frames)
                       : converter->convertSilence(frames); // a hole in the stream: keep time
        } catch (const AudioCaptureError& e) {
            qCWarning(lcPlatform) << e.what();
            framesSinceAnchor += frames;
            return;
        }
        framesSinceAnchor += frames;
        append(pcm);
    }

    void reportError(const std::string& message)
    {
        if (stopping || errorReported)
            return;
        errorReported = true;
        running = false;
        if (errorHandler && *errorHandler) {
            try {
                (*errorHandler)(message);
            } catch (...) {
                qCWarning(lcPlatform) << "audio error handler threw";
            }
        }
    }

    static void onRead(pa_stream* s, size_t, void* userdata)
    {
        auto* self = static_cast<State*>(userdata);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &data, &bytes) < 0) {
                self->reportError("Audio source \"" + self->source.name
                                  + "\" failed: " + pa_strerror(pa_context_errno(pa_stream_get_context(s))));
                return;
            }
            if (bytes == 0)
                break; // nothing more right now
            if (!self->stopping)
                self->consume(data, bytes);
            pa_stream_drop(s);
        }
        if (!self->stopping)
            self->flush();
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
        static_cast<State*>(userdata)->anchored = false;
    }
};

AudioSourceCapture::AudioSourceCapture(Target target) : m_target(std::move(target)) {}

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

bool AudioSourceCapture::isRunning() const
{
    return m_state && m_state->running;
}

AudioSourceInfo AudioSourceCapture::source() const
{
    return m_state ? m_state->source : AudioSourceInfo{};
}

void AudioSourceCapture::start()
{
    if (isRunning())
        return;
    stop();
    auto state = std::make_unique<State>();
    state->bufferHandler = &m_bufferHandler;
    state->errorHandler = &m_errorHandler;
    state->connection = std::make_unique<PulseConnection>("quorvantelis");
    PulseConnection& c = *state->connection;

    const char* device = nullptr;
    std::string shownTarget = "default source";
    pa_stream_flags_t flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_FIX_RATE | PA_STREAM_FIX_CHANNELS | PA_STREAM_ADJUST_LATENCY
        | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    switch (m_target.kind) {
    case TargetKind::NamedSource:
        device = m_target.sourceName.c_str();
        shownTarget = m_target.sourceName;
        // The user chose this device: when it goes away we report it rather than silently
        // recording from another one.
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
        break;
    case TargetKind::DefaultSource:
        break;
    case TargetKind::DefaultSinkMonitor:
        device = "@DEFAULT_MONITOR@";
        shownTarget = "system audio";
        break;
    }
    state->source.name = shownTarget;

    {
        PulseConnection::Lock lock(c);
        // The server fixes rate and channels to the source's own; we ask only for float samples.
        pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 2};
        state->stream = pa_stream_new(c.context(), "quorvantelis capture", &spec, nullptr);
        if (!state->stream)
            throw AudioCaptureError("Cannot record from " + shownTarget + ": " + c.lastError());
        pa_stream_set_state_callback(state->stream, &State::onState, state.get());
        pa_stream_set_read_callback(state->stream, &State::onRead, state.get());
        pa_stream_set_overflow_callback(state->stream, &State::onOverflow, state.get());

        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentMs * 1000, &spec));
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        // Callbacks ignore everything until the stream is ready and the converter exists.
        state->stopping = true;
        if (pa_stream_connect_record(state->stream, device, &attr, flags) < 0) {
            std::string message = "Cannot record from " + shownTarget + ": " + c.lastError();
            pa_stream_unref(state->stream);
            state->stream = nullptr;
            throw AudioCaptureError(message);
        }
        for (;;) {
            pa_stream_state_t s = pa_stream_get_state(state->stream);
            if (s == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(s)) {
                std::string message = "Cannot record from " + shownTarget + ": " + c.lastError();
                pa_stream_set_state_callback(state->stream, nullptr, nullptr);
                pa_stream_set_read_callback(state->stream, nullptr, nullptr);
                pa_stream_set_overflow_callback(state->stream, nullptr, nullptr);
                pa_stream_unref(state->stream);
                state->stream = nullptr;
                throw AudioCaptureError(message);
            }
            pa_threaded_mainloop_wait(c.loop());
        }
        const pa_sample_spec* actual = pa_stream_get_sample_spec(state->stream);
        state->source.sampleRate = static_cast<int>(actual->rate);
        state->source.channelCount = actual->channels;
        if (const char* name = pa_stream_get_device_name(state->stream))
            state->source.name = name;
        state->source.isMonitor = m_target.kind == TargetKind::DefaultSinkMonitor;
        state->frameBytes = pa_frame_size(actual);
        try {
            state->converter = std::make_unique<AudioConverter>(state->source.sampleRate,
                                                                state->source.channelCount);
        } catch (...) {
            pa_stream_set_state_callback(state->stream, nullptr, nullptr);
            pa_stream_set_read_callback(state->stream, nullptr, nullptr);
            pa_stream_set_overflow_callback(state->stream, nullptr, nullptr);
            pa_stream_disconnect(state->stream);
            pa_stream_unref(state->stream);
            state->stream = nullptr;
            throw;
        }
        state->stopping = false;
        state->running = true;
    }
    m_state = std::move(state);
}

void AudioSourceCapture::stop()
{
    if (!m_state)
        return;
    auto state = std::move(m_state);
    if (state->connection->inLoopThread()) {
        // Called from a handler: tearing the loop down from its own thread would deadlock.
        // Silence the stream now; the owner's next stop() or the destructor tears it down.
        qCWarning(lcPlatform) << "AudioSourceCapture::stop() called from its own handler";
        state->stopping = true;
        state->running = false;
        m_state = std::move(state);
        return;
    }
    {
        PulseConnection::Lock lock(*state->connection);
        state->stopping = true;
        state->running = false;
        if (state->stream) {
            pa_stream_set_state_callback(state->stream, nullptr, nullptr);
            pa_stream_set_read_callback(state->stream, nullptr, nullptr);
            pa_stream_set_overflow_callback(state->stream, nullptr, nullptr);
            pa_stream_disconnect(state->stream);
            pa_stream_unref(state->stream);
            state->stream = nullptr;
        }
    }
    state->connection.reset();
}

} // namespace qv::platform

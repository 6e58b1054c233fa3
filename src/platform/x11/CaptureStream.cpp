#include "platform/x11/CaptureStream.h"

#include "platform/audio/AudioBufferCut.h"
#include "platform/audio/AudioSourceCapture.h"
#include "platform/core/HostClock.h"
#include "platform/x11/ScreenGrabber.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace qv::platform {
namespace {

// Longest pause between frames the pacing accepts; it counts the interval in nanoseconds.
constexpr double kMaxFrameIntervalSeconds = 3600;

// How long a stop waits for system audio to reach the end of the last frame: the sound server
// hands audio over a fragment and its latency after it was captured.
constexpr auto kAudioCatchUpLimit = std::chrono::milliseconds(300);

// How long a prepared stream waits for its system audio's first buffer. A sink with nothing to
// play sleeps through a block of up to 2 s (PulseAudio's default) before it hears that a new
// monitor wants its sound sooner: what plays meanwhile was rendered before the monitor was
// there and never reaches it.
constexpr auto kAudioWakeLimit = std::chrono::milliseconds(2500);

void validate(const StreamConfiguration& c)
{
    if (c.width < 0 || c.height < 0)
        throw CaptureStreamError(
            CaptureStreamError::Code::invalidParameter, "The stream size is negative");
    if (c.width > ContentFilter::kMaxCoordinate || c.height > ContentFilter::kMaxCoordinate)
        throw CaptureStreamError(
            CaptureStreamError::Code::invalidParameter, "The stream size is too large");
    if (!c.minimumFrameInterval.isValid() || !(c.minimumFrameInterval.seconds() > 0))
        throw CaptureStreamError(
            CaptureStreamError::Code::invalidParameter, "The frame interval is not positive");
    if (c.minimumFrameInterval.seconds() > kMaxFrameIntervalSeconds)
        throw CaptureStreamError(
            CaptureStreamError::Code::invalidParameter, "The frame interval is too long");
    if (!ContentFilter::isCapturable(c.sourceRect))
        throw CaptureStreamError(CaptureStreamError::Code::invalidParameter,
            "The source rectangle lies outside what can be captured");
    if (const auto& b = c.backgroundColor; b
        && !(std::isfinite(b->red) && std::isfinite(b->green) && std::isfinite(b->blue)
            && std::isfinite(b->alpha)))
        throw CaptureStreamError(
            CaptureStreamError::Code::invalidParameter, "The background colour is not a number");
    if (c.pixelFormat != StreamConfiguration::kPixelFormatBGRA)
        throw CaptureStreamError(
            CaptureStreamError::Code::invalidParameter, "Only BGRA frames are supported");
}

void validate(const ContentFilter& filter)
{
    if (filter.kind() != ContentFilter::Kind::window
        && !ContentFilter::isCapturable(filter.display().frame))
        throw CaptureStreamError(CaptureStreamError::Code::invalidParameter,
            "The display's frame lies outside what can be captured");
}

// The stream whose capture thread, or whose system-audio handler, the current thread is in:
// stop() must not join the thread it runs on, nor end the sound server's loop from inside it.
thread_local const void* t_captureThreadOf = nullptr;
thread_local const void* t_audioHandlerOf = nullptr;

struct AudioHandlerScope {
    explicit AudioHandlerScope(const void* state)
        : previous(std::exchange(t_audioHandlerOf, state))
    {
    }
    ~AudioHandlerScope() { t_audioHandlerOf = previous; }
    const void* previous;
};

// Ending a sound-server stream from its own loop thread aborts the process: a short-lived thread
// does it, as soon as the handler that asked has returned.
void endBeside(std::unique_ptr<AudioSourceCapture> audio)
{
    std::thread([audio = std::move(audio)]() mutable {
        pthread_setname_np(pthread_self(), "qv.audioend");
        audio.reset();
    }).detach();
}

int64_t threadCpuNanoseconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

struct CaptureStream::State {
    mutable std::mutex mutex;
    StreamConfiguration configuration;
    OutputHandler output;
    StopHandler stopped;
    std::thread thread; // the capture thread; joined by the owner thread
    std::shared_ptr<ScreenGrabber> prepared; // from prepare(), for the next start()
    std::unique_ptr<AudioSourceCapture> audio;
    // From prepare(), for the next start(): the system audio, already flowing (dropped until
    // the start), and the start it is for.
    std::unique_ptr<AudioSourceCapture> preparedAudio;
    uint64_t preparedAudioGeneration = 0;
    bool audioFlowing = false; // under mutex: the prepared audio has delivered a buffer
    // A system-audio failure, waiting for the capture thread to report it.
    std::optional<CaptureStreamError> audioFailure;
    uint64_t generation = 0; // counts starts: late audio news of an earlier one is ignored
    std::atomic<bool> running { false };
    std::atomic<bool> pictureRunning { false }; // the capture thread's own switch
    // Under mutex: the end of the last frame handed on and of the last audio buffer, HostClock
    // nanoseconds; audioProgress wakes a stop waiting for the audio to catch up.
    int64_t pictureEnd = 0;
    int64_t audioEnd = 0;
    bool catchingUp = false; // the picture has stopped; the audio runs up to its end
    std::condition_variable audioProgress;
    std::atomic<int64_t> frames { 0 };
    std::atomic<int64_t> late { 0 };
    std::atomic<int64_t> cpu { 0 };
    std::atomic<bool> stopReported { false };

    // The stop handler runs once per start, whichever part fails first.
    void reportStop(const CaptureStreamError& error)
    {
        running = false;
        if (stopReported.exchange(true))
            return;
        StopHandler handler;
        {
            std::lock_guard lock(mutex);
            handler = stopped;
        }
        if (handler)
            handler(error);
    }

    void noteAudioUpTo(const SampleBufferRef& buffer)
    {
        const MediaTime end = buffer->presentationTime() + buffer->duration();
        {
            std::lock_guard lock(mutex);
            audioEnd = std::max(audioEnd, end.convertScale(MediaTime::kDefaultTimescale).value());
        }
        audioProgress.notify_all();
    }

    // The picture stops first and the audio goes on until it has covered the last frame, so a
    // recording's sound ends with its picture rather than a fragment and the server's latency
    // before it. Only from the owner: a handler's stop ends both at once.
    void stopPictureThenAudio()
    {
        pictureRunning = false;
        std::thread capture;
        bool withAudio = false;
        {
            std::lock_guard lock(mutex);
            capture = std::move(thread);
            withAudio = audio != nullptr;
        }
        if (capture.joinable())
            capture.join();
        if (!withAudio)
            return;
        std::unique_lock lock(mutex);
        // A stream that showed no picture keeps its sound up to the stop.
        if (pictureEnd == 0)
            pictureEnd = HostClock::nowNanoseconds();
        catchingUp = true;
        audioProgress.wait_for(lock, kAudioCatchUpLimit,
            [this] { return audioEnd >= pictureEnd || audioFailure || !running; });
    }

    void rethrowAudioFailure()
    {
        std::lock_guard lock(mutex);
        if (audioFailure)
            throw *audioFailure;
    }

    // Ends the audio and, unless called from a thread of this stream, the capture thread.
    // With `release`, a capture thread that cannot be joined here is let go: it ends by itself.
    void halt(bool release)
    {
        const bool onCaptureThread = t_captureThreadOf == this;
        const bool inAudioHandler = t_audioHandlerOf == this;
        if (!release && !onCaptureThread && !inAudioHandler && running)
            stopPictureThenAudio();
        running = false;
        pictureRunning = false;
        std::unique_ptr<AudioSourceCapture> ending;
        std::unique_ptr<AudioSourceCapture> unused;
        std::thread capture;
        {
            std::lock_guard lock(mutex);
            ending = std::move(audio);
            if (release)
                unused = std::move(preparedAudio);
            if (release || (!onCaptureThread && !inAudioHandler))
                capture = std::move(thread);
        }
        if (ending && inAudioHandler)
            endBeside(std::move(ending));
        else if (ending)
            ending->stop();
        ending.reset();
        if (unused)
            unused->stop();
        unused.reset();
        if (!capture.joinable())
            return;
        if (onCaptureThread || inAudioHandler)
            capture.detach();
        else
            capture.join();
    }
};

// System audio: the default sink's monitor, 48 kHz stereo, stamped on the same clock. Its
// handlers run on the sound server's loop thread; a failure there is handed to the capture
// thread, which reports it. Buffers pass only while the stream of `generation` runs.
std::unique_ptr<AudioSourceCapture> CaptureStream::systemAudio(
    const std::shared_ptr<State>& state, uint64_t generation)
{
    auto audio = std::make_unique<AudioSourceCapture>(AudioSourceCapture::Target::systemAudio());
    std::weak_ptr<State> weak = state;
    audio->setBufferHandler([weak, generation](const SampleBufferRef& buffer) {
        auto s = weak.lock();
        if (!s)
            return;
        {
            std::lock_guard lock(s->mutex);
            if (!s->audioFlowing) {
                s->audioFlowing = true;
                s->audioProgress.notify_all();
            }
        }
        if (!s->running)
            return;
        AudioHandlerScope scope(s.get());
        OutputHandler output;
        std::optional<int64_t> until;
        {
            std::lock_guard lock(s->mutex);
            if (s->generation != generation)
                return;
            output = s->output;
            if (s->catchingUp)
                until = s->pictureEnd;
        }
        // Once the picture has stopped, nothing past its last frame.
        const SampleBufferRef handed = until ? audioBefore(buffer, *until) : buffer;
        if (output && handed)
            output(handed, StreamOutputType::audio);
        s->noteAudioUpTo(buffer);
    });
    audio->setErrorHandler([weak, generation](const std::string& message) {
        auto s = weak.lock();
        if (!s)
            return;
        {
            std::lock_guard lock(s->mutex);
            if (s->generation == generation && !s->audioFailure)
                s->audioFailure = CaptureStreamError(CaptureStreamError::Code::audioFailed,
                    "System audio capture stopped: " + message);
        }
        s->audioProgress.notify_all();
    });
    try {
        audio->start();
    } catch (const std::exception& error) {
        throw CaptureStreamError(CaptureStreamError::Code::audioFailed,
            std::string("System audio could not be captured: ") + error.what());
    }
    return audio;
}

CaptureStream::CaptureStream(ContentFilter filter, StreamConfiguration configuration)
    : m_filter(std::move(filter))
    , m_state(std::make_shared<State>())
{
    m_state->configuration = std::move(configuration);
}

CaptureStream::~CaptureStream()
{
    m_state->halt(true);
}

void CaptureStream::setOutputHandler(OutputHandler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->output = std::move(handler);
}

void CaptureStream::setStopHandler(StopHandler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->stopped = std::move(handler);
}

void CaptureStream::prepare()
{
    const StreamConfiguration config = configuration();
    validate(config);
    validate(m_filter);
    auto grabber = std::make_shared<ScreenGrabber>(m_filter);
    grabber->prepare(config);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->prepared = std::move(grabber);
    }
    if (!config.capturesAudio)
        return;
    // The system audio is connected now and waited for, so that it flows from the moment the
    // recording starts.
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_state->mutex);
        generation = m_state->generation + 1;
        m_state->audioFlowing = false;
    }
    auto audio = systemAudio(m_state, generation);
    std::unique_lock lock(m_state->mutex);
    m_state->audioProgress.wait_for(lock, kAudioWakeLimit,
        [this] { return m_state->audioFlowing || m_state->audioFailure.has_value(); });
    m_state->preparedAudio = std::move(audio);
    m_state->preparedAudioGeneration = generation;
}

void CaptureStream::start()
{
    if (t_captureThreadOf == m_state.get() || t_audioHandlerOf == m_state.get())
        throw CaptureStreamError(CaptureStreamError::Code::invalidParameter,
            "A stream cannot be started from its own handler");
    stop();
    const StreamConfiguration config = configuration();
    validate(config);
    validate(m_filter);
    // Connect and check the content here, so the caller hears at once about a missing window.
    std::shared_ptr<ScreenGrabber> grabber;
    {
        std::lock_guard lock(m_state->mutex);
        grabber = std::exchange(m_state->prepared, nullptr);
    }
    const bool prepared = grabber != nullptr;
    if (!grabber)
        grabber = std::make_shared<ScreenGrabber>(m_filter);
    auto state = m_state;
    uint64_t generation = 0;
    {
        std::lock_guard lock(state->mutex);
        generation = ++state->generation;
        state->audioFailure.reset();
    }

    std::unique_ptr<AudioSourceCapture> audio;
    {
        std::lock_guard lock(state->mutex);
        if (state->preparedAudioGeneration == generation)
            audio = std::move(state->preparedAudio);
        state->preparedAudio.reset();
    }
    if (audio && !audio->isRunning())
        audio.reset(); // it failed since: a new one reports its failure, if it fails again
    if (config.capturesAudio && !audio)
        audio = systemAudio(state, generation);

    state->stopReported = false;
    state->running = true;
    state->pictureRunning = true;
    {
        std::lock_guard lock(state->mutex);
        state->audio = std::move(audio);
        state->pictureEnd = state->audioEnd = 0;
        state->catchingUp = false;
    }
    std::thread thread([state, grabber, prepared]() mutable {
        pthread_setname_np(pthread_self(), "qv.screencap");
        t_captureThreadOf = state.get();
        const int64_t cpuStart = threadCpuNanoseconds();
        try {
            // The first grab pays for buffers, page faults and the server's first read, often
            // more than a slot: that happens before the first slot, not in it (and before the
            // start at all when the stream was prepared).
            StreamConfiguration config;
            {
                std::lock_guard lock(state->mutex);
                config = state->configuration;
            }
            if (!prepared)
                grabber->prepare(config);
        } catch (const CaptureStreamError& error) {
            state->cpu = threadCpuNanoseconds() - cpuStart;
            grabber.reset();
            state->reportStop(error);
            return;
        }
        int64_t next = HostClock::nowNanoseconds();
        while (state->running && state->pictureRunning) {
            StreamConfiguration config;
            {
                std::lock_guard lock(state->mutex);
                config = state->configuration;
            }
            const int64_t interval = std::max<int64_t>(
                1, static_cast<int64_t>(config.minimumFrameInterval.seconds() * 1e9));
            timespec until { static_cast<time_t>(next / 1'000'000'000),
                static_cast<long>(next % 1'000'000'000) };
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) { }
            if (!state->running || !state->pictureRunning)
                break;
            const int64_t stamp = HostClock::nowNanoseconds();
            // A slot is lost once half of it passed before its grab could start (the last grab
            // overran, or the thread woke late): a frame taken then stands for a later slot.
            // One only just begun is grabbed at once. One grab per slot at most, never a burst.
            if (stamp - next >= interval / 2) {
                const int64_t missed = (stamp - next - interval / 2) / interval + 1;
                state->late += missed;
                next += missed * interval;
            }
            std::optional<ScreenGrabber::Frame> frame;
            try {
                state
                    ->rethrowAudioFailure(); // reported here, where the handler may stop the stream
                frame = grabber->grab(config);
            } catch (const CaptureStreamError& error) {
                state->cpu = threadCpuNanoseconds() - cpuStart;
                grabber.reset();
                state->reportStop(error);
                return;
            }
            if (frame) {
                // The picture is of the moment the server read it, which a loaded server or
                // machine can put long after the slot began (0.2 to 0.8 s seen): stamped at
                // the slot, a change would show that much early.
                const int64_t shown = std::max(stamp, frame->readAt.value_or(stamp));
                auto sample = SampleBuffer::video(frame->pixels, HostClock::fromNanoseconds(shown),
                    MediaTime(interval, MediaTime::kDefaultTimescale), frame->info);
                OutputHandler output;
                {
                    std::lock_guard lock(state->mutex);
                    output = state->output;
                    state->pictureEnd = shown + interval;
                }
                if (output)
                    output(sample, StreamOutputType::screen);
                ++state->frames;
            }
            state->cpu = threadCpuNanoseconds() - cpuStart;
            next += interval;
        }
    });
    std::lock_guard lock(state->mutex);
    state->thread = std::move(thread);
}

// From a handler, the capture thread stays for the owner's next stop(), start() or destruction
// to join.
void CaptureStream::stop()
{
    m_state->halt(false);
}

void CaptureStream::updateConfiguration(const StreamConfiguration& configuration)
{
    validate(configuration);
    std::lock_guard lock(m_state->mutex);
    m_state->configuration = configuration;
}

StreamConfiguration CaptureStream::configuration() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->configuration;
}

bool CaptureStream::isRunning() const
{
    return m_state->running;
}

CaptureStream::Statistics CaptureStream::statistics() const
{
    return { m_state->frames.load(), m_state->late.load(), m_state->cpu.load() };
}

} // namespace qv::platform

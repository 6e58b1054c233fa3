/*
 * Runs a screen capture on a thread of its own and, when asked, system audio beside it, handing
 * both to one output handler. start() checks the configuration, opens the grabber and launches the
 * thread, which sleeps to fixed time slots, grabs a frame and passes it on as a sample. The stream
 * and the capture thread share one State; the audio callbacks reach it through a weak pointer.
 * Handlers and configuration are copied out under its mutex, and handlers run outside it, so they
 * may call back into the stream. A failure in either part ends in State::reportStop().
 */
#include "platform/CaptureStream.h"

#include "platform/AudioSourceCapture.h"
#include "platform/HostClock.h"
#include "platform/Logging.h"
#include "platform/ScreenGrabber.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace qv::platform {
namespace {

void validate(const StreamConfiguration& c)
{
    // Zero passes: the grabber takes it to mean the size of the captured area.
    if (c.width < 0 || c.height < 0)
        throw CaptureStreamError(CaptureStreamError::Code::InvalidParameter, "The stream size is negative");
    // The capture loop divides by the interval when it counts lost slots, so zero must not get
    // through.
    if (!c.minimumFrameInterval.isValid() || c.minimumFrameInterval.seconds() <= 0)
        throw CaptureStreamError(CaptureStreamError::Code::InvalidParameter, "The frame interval is not positive");
    if (c.pixelFormat != StreamConfiguration::kPixelFormatBGRA)
        throw CaptureStreamError(CaptureStreamError::Code::InvalidParameter, "Only BGRA frames are supported");
}

int64_t threadCpuNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds join in one 64-bit count: 2 s and 5 ns give 2,000,000,005.
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

// The mutex guards configuration, output, stopped and audio; the counters and flags are atomics,
// and the thread object is handled by start() and stop() alone. The capture thread holds a shared
// pointer to this, so the state outlives the stream when stop() had to detach the thread.
struct CaptureStream::State {
    mutable std::mutex mutex;
    StreamConfiguration configuration;
    OutputHandler output;
    StopHandler stopped;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<int64_t> frames{0};
    std::atomic<int64_t> late{0};
    std::atomic<int64_t> cpu{0};
    std::atomic<bool> stopReported{false};
    std::unique_ptr<AudioSourceCapture> audio;

    // The stop handler runs once per start, whichever part fails first.
    void reportStop(const CaptureStreamError& error)
    {
        // Cleared even when the stop was already reported, so the other part sees it and delivers
        // nothing further.
        running = false;
        // exchange() lets just one caller past, even when the capture thread and the audio part
        // fail together.
        if (stopReported.exchange(true))
            return;
        // Copied under the lock but called after it: a handler that calls stop() takes this mutex
        // again, which would deadlock if it were still held.
        StopHandler handler;
        {
            std::lock_guard lock(mutex);
            handler = stopped;
        }
        if (handler)
            handler(error);
    }
};

CaptureStream::CaptureStream(ContentFilter filter, StreamConfiguration configuration)
    : m_filter(std::move(filter)), m_state(std::make_shared<State>())
{
    m_state->configuration = std::move(configuration);
}

CaptureStream::~CaptureStream() { stop(); }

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

void CaptureStream::start()
{
    // Ends a previous run first, since assigning to a joinable std::thread would terminate the
    // program. An invalid configuration therefore leaves the stream stopped.
    stop();
    validate(configuration());
    // Connect and check the content here, so the caller hears at once about a missing window.
    auto grabber = std::make_shared<ScreenGrabber>(m_filter);
    auto state = m_state;
    // Both flags are set before the thread exists; set later, the loop could find running false
    // and end at once.
    state->running = true;
    state->stopReported = false;
    state->thread = std::thread([state, grabber]() mutable {
        pthread_setname_np(pthread_self(), "qv.screencap");
        const int64_t cpuStart = threadCpuNanoseconds();
        try {
            // The first grab pays for buffers, page faults and the server's first read, often
            // more than a slot: that happens before the first slot, not in it.
            StreamConfiguration config;
            {
                std::lock_guard lock(state->mutex);
                config = state->configuration;
            }
            grabber->prepare(config);
        } catch (const CaptureStreamError& error) {
            state->cpu = threadCpuNanoseconds() - cpuStart;
            // Lets go of the thread's hold on the grabber before the handler runs, however long
            // that handler takes.
            grabber.reset();
            state->reportStop(error);
            return;
        }
        int64_t next = HostClock::nowNanoseconds();
        while (state->running) {
            StreamConfiguration config;
            {
                // Read anew for each slot, so updateConfiguration() acts on a running stream from
                // the next slot on.
                std::lock_guard lock(state->mutex);
                config = state->configuration;
            }
            // Whole nanoseconds, cut off: 1/60 s becomes 16,666,666. The lower bound of 1 keeps
            // the division below valid for an interval shorter than a nanosecond.
            const int64_t interval = std::max<int64_t>(1, static_cast<int64_t>(config.minimumFrameInterval.seconds() * 1e9));
            timespec until{static_cast<time_t>(next / 1'000'000'000), static_cast<long>(next % 1'000'000'000)};
            // The deadline is absolute, so a sleep broken off by a signal resumes with the same
            // value and does not drift.
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
            }
            // stop() does not wake the sleep; it clears the flag, which is seen here, so joining
            // can take up to about one interval.
            if (!state->running)
                break;
            const int64_t stamp = HostClock::nowNanoseconds();
            // A slot is lost once half of it passed before its grab could start (the last grab
            // overran, or the thread woke late): a frame taken then stands for a later slot.
            // One only just begun is grabbed at once. One grab per slot at most, never a burst.
            if (stamp - next >= interval / 2) {
                // With an interval of 100, waking 160 late gives (160 - 50) / 100 + 1 = 2 lost
                // slots; next moves on by 200 and the grab made now, 40 early, stands for that
                // slot. Waking 50 late loses one, 49 late none.
                const int64_t missed = (stamp - next - interval / 2) / interval + 1;
                state->late += missed;
                next += missed * interval;
            }
            std::optional<ScreenGrabber::Frame> frame;
            try {
                frame = grabber->grab(config);
            } catch (const CaptureStreamError& error) {
                state->cpu = threadCpuNanoseconds() - cpuStart;
                grabber.reset();
                state->reportStop(error);
                return;
            }
            // No frame means the window is not viewable for now: the slot passes without a sample
            // and is not counted as late.
            if (frame) {
                auto sample = SampleBuffer::video(frame->pixels, HostClock::fromNanoseconds(stamp),
                                                  MediaTime(interval, MediaTime::kDefaultTimescale), frame->info);
                OutputHandler output;
                {
                    std::lock_guard lock(state->mutex);
                    output = state->output;
                }
                // Runs on the capture thread, so a slow handler uses up the time of the following
                // slots, which then count as late.
                if (output)
                    output(sample, StreamOutputType::Screen);
                ++state->frames;
            }
            state->cpu = threadCpuNanoseconds() - cpuStart;
            // Counted from the slot's planned time, not from now, so the grab's duration does not
            // add up into drift.
            next += interval;
        }
    });

    if (configuration().capturesAudio) {
        // System audio: the default sink's monitor, 48 kHz stereo, stamped on the same clock.
        auto audio = std::make_unique<AudioSourceCapture>(AudioSourceCapture::Target::systemAudio());
        // The state owns the audio capture, whose handlers are set here; a shared pointer in them
        // would form a cycle that keeps both alive.
        std::weak_ptr<State> weak = state;
        audio->setBufferHandler([weak](const SampleBufferRef& buffer) {
            auto s = weak.lock();
            if (!s || !s->running)
                return;
            OutputHandler output;
            {
                std::lock_guard lock(s->mutex);
                output = s->output;
            }
            if (output)
                output(buffer, StreamOutputType::Audio);
        });
        audio->setErrorHandler([weak](const std::string& message) {
            if (auto s = weak.lock())
                s->reportStop(CaptureStreamError(CaptureStreamError::Code::AudioFailed,
                                                 "System audio capture stopped: " + message));
        });
        try {
            audio->start();
        } catch (const std::exception& error) {
            // The capture thread is already running at this point, so it is ended before the
            // caller gets the exception.
            stop();
            throw CaptureStreamError(CaptureStreamError::Code::AudioFailed,
                                     std::string("System audio could not be captured: ") + error.what());
        }
        std::lock_guard lock(state->mutex);
        state->audio = std::move(audio);
    }
}

void CaptureStream::stop()
{
    m_state->running = false;
    std::unique_ptr<AudioSourceCapture> audio;
    {
        std::lock_guard lock(m_state->mutex);
        // Taken out under the lock but stopped outside it, because the buffer handler needs the
        // same mutex to finish.
        audio = std::move(m_state->audio);
    }
    if (audio)
        audio->stop();
    if (m_state->thread.joinable()) {
        // A thread cannot join itself. Detached, it goes on with its own reference to the state
        // and leaves the loop at the next check of running.
        if (m_state->thread.get_id() == std::this_thread::get_id())
            m_state->thread.detach(); // called from a handler: the thread ends after it returns
        else
            m_state->thread.join();
    }
}

void CaptureStream::updateConfiguration(const StreamConfiguration& configuration)
{
    // Checked before the lock and the assignment, so a rejected configuration leaves the current
    // one in force. Whether audio is captured is read in start() alone, so a change to that waits
    // for the next start.
    validate(configuration);
    std::lock_guard lock(m_state->mutex);
    m_state->configuration = configuration;
}

StreamConfiguration CaptureStream::configuration() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->configuration;
}

bool CaptureStream::isRunning() const { return m_state->running; }

CaptureStream::Statistics CaptureStream::statistics() const
{
    // Three separate loads: while the thread runs, the values may come from slightly different
    // moments.
    return {m_state->frames.load(), m_state->late.load(), m_state->cpu.load()};
}

} // namespace qv::platform

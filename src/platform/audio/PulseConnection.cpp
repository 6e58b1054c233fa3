/*
 * Runs a sound server context on its own loop thread and lets other threads wait on it with a time
 * limit. The constructor returns once the context is ready and throws otherwise; callers then hold
 * a Lock while they issue an operation and pass it to waitFor. Waiting gives up the loop's lock,
 * callbacks signal the loop, and the waiter checks the state again after each wake-up.
 */
#include "platform/audio/PulseConnection.h"

namespace qv::platform {

namespace {

void contextStateChanged(pa_context*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

// Waits on the loop's condition with a deadline. pa_threaded_mainloop_wait has no timeout, so a
// one-shot timer event signals the loop when the deadline passes.
struct Deadline {
    pa_threaded_mainloop* loop;
    pa_time_event* event = nullptr;
    bool passed = false;

    Deadline(pa_threaded_mainloop* l, pa_context* context, std::chrono::milliseconds timeout)
        : loop(l)
    {
        // The clock counts microseconds: a timeout of 2,500 ms sets `when` 2,500,000 ahead. The
        // event keeps `this`, so a Deadline must not be copied or moved.
        pa_usec_t when = pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * 1000;
        event = pa_context_rttime_new(context, when, &Deadline::fire, this);
    }
    ~Deadline()
    {
        if (event) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
            api->time_free(event);
        }
    }
    static void fire(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
    {
        auto* self = static_cast<Deadline*>(userdata);
        self->passed = true;
        pa_threaded_mainloop_signal(self->loop, 0);
    }
};

// Only PA_ERR_ACCESS gives the accessDenied kind; PA_OK, passed when connecting times out, gives a
// plain error.
AudioCaptureError serverFailure(int code, const std::string& text)
{
    const std::string message = "Audio server: " + text;
    return code == PA_ERR_ACCESS ? AudioCaptureError::accessDenied(message)
                                 : AudioCaptureError(message);
}

} // namespace

PulseConnection::PulseConnection(const std::string& clientName, std::chrono::milliseconds timeout)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        throw AudioCaptureError("Cannot create the audio main loop");
    pa_threaded_mainloop_set_name(m_loop, "qv-pulse");
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), clientName.c_str());
    if (!m_context) {
        // The destructor does not run when the constructor throws, so the loop is freed here;
        // later failures go through close().
        pa_threaded_mainloop_free(m_loop);
        throw AudioCaptureError("Cannot create the audio server context");
    }
    pa_context_set_state_callback(m_context, &contextStateChanged, m_loop);

    std::string failure;
    int code = PA_OK;
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        code = pa_context_errno(m_context);
        failure = pa_strerror(code);
    } else if (pa_threaded_mainloop_start(m_loop) < 0) {
        failure = "Cannot start the audio main loop";
    } else {
        // The loop thread already runs, so the state may change before the lock is held; reading
        // it before the first wait means no change is missed.
        Lock lock(*this);
        Deadline deadline(m_loop, m_context, timeout);
        for (;;) {
            pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                code = pa_context_errno(m_context);
                failure = pa_strerror(code);
                break;
            }
            if (deadline.passed) {
                failure = "Timed out connecting to the audio server";
                break;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
    }
    if (!failure.empty()) {
        close();
        throw serverFailure(code, failure);
    }
}

PulseConnection::~PulseConnection()
{
    close();
}

void PulseConnection::close()
{
    if (!m_loop)
        return;
    // Joins the loop thread, so the steps below need no lock. The caller must not hold the lock or
    // be on that thread.
    pa_threaded_mainloop_stop(m_loop);
    if (m_context) {
        // Disconnecting changes the context's state, which would otherwise call
        // contextStateChanged again.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

bool PulseConnection::inLoopThread() const
{
    return m_loop && pa_threaded_mainloop_in_thread(m_loop);
}

std::string PulseConnection::lastError() const
{
    return pa_strerror(pa_context_errno(m_context));
}

AudioCaptureError PulseConnection::lastFailure() const
{
    const int code = pa_context_errno(m_context);
    return serverFailure(code, pa_strerror(code));
}

// Call with the lock held. Takes over the caller's reference to `op`; null means the request could
// not be issued.
bool PulseConnection::waitFor(pa_operation* op, std::chrono::milliseconds timeout)
{
    if (!op)
        return false;
    Deadline deadline(m_loop, m_context, timeout);
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !deadline.passed
        && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        pa_threaded_mainloop_wait(m_loop);
    bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    // Cancelling keeps a late reply from writing into the caller's stack struct after it is gone.
    if (!done)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return done;
}

} // namespace qv::platform

/*
 * Runs submitted functions one after another on a single worker thread. Callers append to a deque
 * under m_mutex and wake runLoop(), which takes items from the front; sync() is built on async()
 * plus a wait local to the caller.
 */
#include "platform/core/SerialQueue.h"

#include "platform/core/Logging.h"

#include <pthread.h>

namespace qv::platform {

SerialQueue::SerialQueue(std::string name)
    : m_name(std::move(name))
{
    m_thread = std::thread([this] { runLoop(); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so the worker cannot miss it between testing its condition and going
        // to sleep.
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::async(std::function<void()> fn)
{
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(fn));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& fn)
{
    if (isCurrent()) {
        fn();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    std::exception_ptr error;
    // Capturing locals by reference works because this frame waits until done is set.
    async([&] {
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(doneMutex);
        done = true;
        // Notified with doneMutex still held: otherwise the caller could wake, return and destroy
        // doneWake while it is being notified.
        doneWake.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
    if (error)
        std::rethrow_exception(error);
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::runLoop()
{
    ::pthread_setname_np(::pthread_self(), m_name.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
            if (m_work.empty())
                return; // stopping, and everything queued has run
            // Moved out so the item runs without the lock and may itself call async().
            next = std::move(m_work.front());
            m_work.pop_front();
        }
        try {
            next();
        } catch (const std::exception& error) {
            qCWarning(lcCore) << "Work on queue" << m_name.c_str() << "failed:" << error.what();
        } catch (...) {
            qCWarning(lcCore) << "Work on queue" << m_name.c_str() << "failed";
        }
    }
}

} // namespace qv::platform

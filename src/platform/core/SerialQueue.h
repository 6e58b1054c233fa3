#pragma once
// A named serial queue: one worker thread of its own (named after the queue, cut to the 15
// characters Linux allows) runs submitted work one item at a time, in submission order.
// Destroying the queue runs what is already queued, then joins the thread.
// Thread: any thread may submit; the work runs on the queue's thread.

#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace qv::platform {

class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const { return m_name; }

    // Queues `fn` and returns at once. An exception escaping `fn` is logged and dropped.
    void async(std::function<void()> fn);

    // Runs `fn` on the queue and waits for it; its exception is rethrown here. Called from the
    // queue's own thread it runs `fn` at once instead of waiting on itself.
    void sync(const std::function<void()>& fn);

    // Queues `fn` and gives its result as a future, which QCoro can await:
    //   auto value = co_await queue.submit([] { return work(); });
    // An exception thrown by `fn` travels in the future.
    template <typename F> auto submit(F fn) -> QFuture<std::invoke_result_t<F>>
    {
        using R = std::invoke_result_t<F>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        async([promise, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                } else {
                    promise->addResult(fn());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // True when called from this queue's thread.
    bool isCurrent() const;

private:
    void runLoop();

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace qv::platform

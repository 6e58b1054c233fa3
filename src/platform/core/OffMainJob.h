#pragma once
// Blocking work handed to a worker thread and awaited from the main thread's coroutines: the
// work's value, or its exception, comes back whole. Several coroutines may await one job.
// Thread: start and await from the main thread; the work runs on a thread of its own, started
// with std::thread and handing its outcome over under the job's mutex, so ThreadSanitizer sees
// the order (it sees neither Qt's thread pool nor its future's locks).

#include <QFuture>
#include <QPromise>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace qv::platform {

template <typename R> class OffMainJob {
public:
    template <typename F> static std::shared_ptr<OffMainJob> start(F work)
    {
        auto job = std::shared_ptr<OffMainJob>(new OffMainJob);
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        job->m_finished = promise->future();
        std::thread([job, promise, work = std::move(work)]() mutable {
            // Nothing escapes the worker: the awaiting side rethrows.
            try {
                R value = work();
                std::lock_guard lock(job->m_mutex);
                job->m_value.emplace(std::move(value));
            } catch (...) {
                std::lock_guard lock(job->m_mutex);
                job->m_error = std::current_exception();
            }
            promise->finish();
        }).detach();
        return job;
    }

    QFuture<void> finished() const { return m_finished; }

    // Once finished: the value, or the work's exception thrown again.
    R result() const
    {
        std::lock_guard lock(m_mutex);
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }

private:
    OffMainJob() = default;

    QFuture<void> m_finished;
    mutable std::mutex m_mutex;
    std::optional<R> m_value;
    std::exception_ptr m_error;
};

// Runs `work` on a worker and resumes with its value on the awaiting (main) thread.
template <typename F, typename R = std::invoke_result_t<F&>> QCoro::Task<R> runOffMain(F work)
{
    auto job = OffMainJob<R>::start(std::move(work));
    co_await job->finished();
    co_return job->result();
}

} // namespace qv::platform

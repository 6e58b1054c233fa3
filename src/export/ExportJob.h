#pragma once
// One running export: its work on a thread of its own, a progress from 0 to 1, a cancel that
// really stops it (the work removes its partial file and ends with `cancelled`), and a result
// delivered exactly once on the main thread. While it runs, a main-thread timer hands the
// progress to the progress handler about every 0.1 s, up to the end; work that marks itself
// begun also hands it 1.0 just before the result.
//
// Thread: start() on the main thread; cancel(), progress() and the flags from any thread; the
// work runs on the job's thread ("qv-export"); handlers on the main thread.

#include "editing/RunningExport.h"
#include "export/ExportError.h"

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qv {

class ExportJob : public RunningExport, public std::enable_shared_from_this<ExportJob> {
public:
    template <class Result> using Completion = std::function<void(Result)>;
    using ProgressHandler = std::function<void(double)>;

    ~ExportJob() override;

    // Runs `work` on the job's thread; its result goes to `completion` on the main thread.
    template <class Result>
    static std::shared_ptr<ExportJob> start(std::function<Result(ExportJob&)> work,
        ProgressHandler progress, Completion<Result> completion)
    {
        auto job = std::shared_ptr<ExportJob>(new ExportJob());
        job->launch(
            [work = std::move(work), completion = std::move(completion)](
                ExportJob& self) mutable -> std::function<void()> {
                Result result = work(self);
                // Whatever a cancelled export stopped on, its caller hears that it was cancelled.
                if (self.isCancelled() && std::holds_alternative<ExportError>(result))
                    result = ExportError::cancelled();
                return [completion = std::move(completion), result = std::move(result)]() mutable {
                    if (completion)
                        completion(std::move(result));
                };
            },
            std::move(progress));
        return job;
    }

    void cancel() override { m_cancel = true; }
    bool isCancelled() const { return m_cancel.load(); }
    const std::atomic<bool>& cancelFlag() const { return m_cancel; }
    bool isFinished() const { return m_finished.load(); }

    // From now on the work counts as begun: however it ends, the progress handler's last value
    // is then 1.0, handed on just before the result. Work that ends before this hears no end.
    void markBegun() { m_begun = true; }
    void setProgress(double value);
    double progress() const { return m_progress.load(); }
    // The progress itself, for work that counts on its own (a stream copy).
    std::atomic<double>& progressCounter() { return m_progress; }
    // Waits for the job's thread to end (its result may still be on its way to the main thread).
    void wait();

private:
    ExportJob() = default;
    void launch(std::function<std::function<void()>(ExportJob&)> run, ProgressHandler progress);

    std::atomic<bool> m_cancel { false };
    std::atomic<bool> m_finished { false };
    std::atomic<bool> m_begun { false };
    std::atomic<double> m_progress { 0 };
    std::thread m_thread;
    std::mutex m_joinMutex;
    QPointer<QTimer> m_timer;
};

} // namespace qv

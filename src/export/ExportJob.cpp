#include "export/ExportJob.h"

#include "platform/core/MainThread.h"
#include "platform/core/ProcessMemory.h"

#include <algorithm>

#include <pthread.h>

namespace qv {

ExportJob::~ExportJob()
{
    m_cancel = true;
    std::lock_guard lock(m_joinMutex);
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // the last owner let go on the job's own thread
        else
            m_thread.join();
    }
}

void ExportJob::setProgress(double value)
{
    if (value >= 0 && value <= 1)
        m_progress = std::max(m_progress.load(), value);
}

void ExportJob::wait()
{
    std::lock_guard lock(m_joinMutex);
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void ExportJob::launch(
    std::function<std::function<void()>(ExportJob&)> run, ProgressHandler progress)
{
    if (progress) {
        auto* timer = new QTimer();
        timer->setInterval(100);
        std::weak_ptr<ExportJob> weak = weak_from_this();
        QObject::connect(timer, &QTimer::timeout, timer, [weak, progress] {
            if (auto job = weak.lock(); job && !job->isFinished())
                progress(job->progress());
        });
        timer->start();
        m_timer = timer;
    }
    auto self = shared_from_this();
    m_thread = std::thread([self, run = std::move(run), progress = std::move(progress)]() mutable {
        pthread_setname_np(pthread_self(), "qv-export");
        std::function<void()> deliver = run(*self);
        run = nullptr;
        self->m_finished = true;
        // The work's readers, frame pipeline and encoders are gone: what they freed goes back
        // to the system, as after a recording.
        platform::ProcessMemory::releaseFreedMemoryInBackground();
        QPointer<QTimer> timer = self->m_timer;
        // The result, once, on the main thread, after the progress's end when the work had
        // begun; the timer and the handler end there too.
        platform::runOnMain(
            [self, deliver = std::move(deliver), timer, progress = std::move(progress)]() mutable {
                if (timer) {
                    timer->stop();
                    timer->deleteLater();
                }
                if (progress && self->m_begun)
                    progress(1.0);
                deliver();
            });
    });
}

} // namespace qv

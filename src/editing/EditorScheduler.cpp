/*
 * Turns delayed work into single-shot timers on the application object and gives the time in
 * seconds from the host clock. The caller gets a handle that shares its cancel flag with the
 * timer's callback.
 */
#include "editing/EditorScheduler.h"

#include "platform/core/HostClock.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace qv {

namespace {
class MainQueueScheduler final : public EditorScheduler {
public:
    double now() const override { return platform::HostClock::nowNanoseconds() / 1e9; }

    std::shared_ptr<ScheduledWork> schedule(
        double delaySeconds, std::function<void()> work) override
    {
        auto handle = std::make_shared<ScheduledWork>();
        // Rounds up so work never runs early: 0.0165 s becomes 17 ms. Negative, infinite and NaN
        // delays become 0.
        const int ms = std::isfinite(delaySeconds) && delaySeconds > 0
            ? static_cast<int>(std::ceil(delaySeconds * 1000))
            : 0;
        QTimer::singleShot(
            ms, Qt::PreciseTimer, QCoreApplication::instance(), [handle, work = std::move(work)] {
                // Cancelling doesn't stop the timer; the flag is read when it fires.
                if (!handle->isCancelled())
                    work();
            });
        return handle;
    }
};
} // namespace

std::shared_ptr<EditorScheduler> EditorScheduler::mainQueue()
{
    return std::make_shared<MainQueueScheduler>();
}

} // namespace qv

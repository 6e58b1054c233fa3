#pragma once
// The trimmer model's sense of time: the absolute time its seek throttling measures, and work
// to run on the main thread after a delay (the coalesced seek, the deferred player rebuild).
// The application uses the main queue and the wall clock; tests put their own in its place and
// move time by hand.
// Thread: main.

#include <atomic>
#include <functional>
#include <memory>

namespace qv {

// Work waiting for its time; once cancelled it never runs.
class ScheduledWork {
public:
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled { false };
};

class EditorScheduler {
public:
    virtual ~EditorScheduler() = default;
    // Seconds on a clock that never goes back.
    virtual double now() const = 0;
    // Runs `work` on the main thread `delaySeconds` from now (0: the next turn of the loop).
    virtual std::shared_ptr<ScheduledWork> schedule(double delaySeconds, std::function<void()> work)
        = 0;

    // The main thread's event loop and the monotonic clock.
    static std::shared_ptr<EditorScheduler> mainQueue();
};

} // namespace qv

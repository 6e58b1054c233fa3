#pragma once
// The process-wide registry of named timers. A caller never holds a timer: it schedules a block
// under an identifier and invalidates it by the same identifier; scheduling again under an
// identifier replaces the old timer.
// Thread: any thread with a running Qt event loop may schedule; a timer fires on the thread that
// scheduled it. One lock guards the table; blocks run outside it and may call back in.

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QTimer;

namespace qv {

class TimerManager {
public:
    struct TimerID {
        static constexpr const char* recordingDuration = "recording.duration";
        static constexpr const char* recordingAutoStop = "recording.autoStop";
        static constexpr const char* recordingCountdown = "recording.countdown";
        static constexpr const char* cursorSampling = "recording.cursorSampling";
        static constexpr const char* exportProgress = "export.progress";
        static constexpr const char* previewAutoClose = "preview.autoClose";
    };

    using Block = std::function<void()>;

    // Tests make their own managers; the application uses shared().
    TimerManager();
    ~TimerManager();
    TimerManager(const TimerManager&) = delete;
    TimerManager& operator=(const TimerManager&) = delete;

    static TimerManager& shared();

    void schedule(const std::string& id, double intervalSeconds, bool repeats, Block block);
    // Runs the block once after the delay, then removes the timer that fired (a timer the block
    // scheduled under the same identifier meanwhile stays).
    void scheduleOnce(const std::string& id, double delaySeconds, Block block);
    void invalidate(const std::string& id);
    void invalidateAll();

    bool isActive(const std::string& id) const;
    int activeTimerCount() const;
    std::vector<std::string> activeTimerIDs() const;

private:
    struct Entry;
    struct State;
    // Marks the entry invalid and has its timer stopped and deleted on the timer's own thread.
    // The caller holds the table's lock.
    static void stop(const std::shared_ptr<Entry>& entry);
    // Removes `entry` if it is still the one under `id`; prints the invalidation line if so.
    static void removeIfCurrent(
        State& state, const std::string& id, const std::shared_ptr<Entry>& entry);

    std::shared_ptr<State> m_state;
};

} // namespace qv

#include "services/TimerManager.h"

#include "platform/core/Console.h"
#include "platform/core/Formatting.h"
#include "platform/core/MainThread.h"
#include "services/ServicesLogging.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace qv {

struct TimerManager::Entry {
    // Read and cleared only under State::lock. Whoever clears it asks for the timer's deletion
    // at the same time, so a timer seen here is never deleted yet: a stop from another thread
    // cannot meet a one-shot that deletes itself on its own thread.
    QTimer* timer = nullptr;
    // Cleared when the timer is invalidated or a one-shot has fired; checked before every
    // firing, so a timer stopped from another thread never runs its block again.
    std::atomic<bool> valid { true };
};

struct TimerManager::State {
    mutable std::mutex lock;
    std::map<std::string, std::shared_ptr<Entry>> timers;
};

TimerManager::TimerManager()
    : m_state(std::make_shared<State>())
{
}

TimerManager::~TimerManager()
{
    invalidateAll();
}

TimerManager& TimerManager::shared()
{
    // Lives for the whole run: never destroyed, so no exit-time invalidation runs after the
    // event loop is gone.
    static auto* instance = new TimerManager();
    return *instance;
}

void TimerManager::stop(const std::shared_ptr<Entry>& entry)
{
    entry->valid = false;
    QTimer* timer = std::exchange(entry->timer, nullptr);
    if (!timer)
        return;
    // A QTimer may only be stopped and deleted on its own thread.
    if (timer->thread() == QThread::currentThread()) {
        timer->stop();
        timer->deleteLater();
    } else {
        platform::runOnThreadOf(timer, [timer] {
            timer->stop();
            timer->deleteLater();
        });
    }
}

void TimerManager::schedule(
    const std::string& id, double intervalSeconds, bool repeats, Block block)
{
    std::lock_guard lock(m_state->lock);
    if (auto old = m_state->timers.find(id); old != m_state->timers.end()) {
        stop(old->second);
        m_state->timers.erase(old);
    }

    auto entry = std::make_shared<Entry>();
    auto* timer = new QTimer();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeats);
    const double ms = std::isfinite(intervalSeconds) ? std::round(intervalSeconds * 1000.0) : 0.0;
    // A repeating timer of 0 ms would fire on every pass of the loop; keep one millisecond.
    timer->setInterval(static_cast<int>(std::clamp(ms, repeats ? 1.0 : 0.0, 2147483647.0)));
    std::weak_ptr<Entry> weakEntry = entry;
    std::weak_ptr<State> weakState = m_state;
    QObject::connect(
        timer, &QTimer::timeout, timer, [weakEntry, weakState, repeats, block = std::move(block)] {
            auto fired = weakEntry.lock();
            if (!fired || !fired->valid)
                return;
            if (!repeats) {
                fired->valid = false;
                if (auto state = weakState.lock()) {
                    std::lock_guard lock(state->lock);
                    if (QTimer* own = std::exchange(fired->timer, nullptr))
                        own->deleteLater();
                }
            }
            block();
        });
    entry->timer = timer;
    if (!QThread::currentThread()->eventDispatcher())
        qCWarning(lcServices) << "Timer" << id.c_str()
                              << "scheduled on a thread without an event loop will not fire";
    timer->start();
    m_state->timers[id] = entry;

    platform::consoleLine("⏱️ Timer scheduled: " + id
        + " (interval: " + platform::shortestDecimal(intervalSeconds)
        + "s, repeats: " + (repeats ? "true" : "false") + ")");
}

void TimerManager::removeIfCurrent(
    State& state, const std::string& id, const std::shared_ptr<Entry>& entry)
{
    std::lock_guard lock(state.lock);
    auto found = state.timers.find(id);
    if (found == state.timers.end() || found->second != entry)
        return;
    stop(found->second);
    state.timers.erase(found);
    platform::consoleLine("⏱️ Timer invalidated: " + id);
}

void TimerManager::scheduleOnce(const std::string& id, double delaySeconds, Block block)
{
    // The wrapper must know its own entry to remove only that one; it learns it once the
    // schedule call below has stored it.
    auto own = std::make_shared<std::weak_ptr<Entry>>();
    std::weak_ptr<State> weakState = m_state;
    schedule(id, delaySeconds, false, [id, own, weakState, block = std::move(block)] {
        block();
        auto state = weakState.lock();
        auto entry = own->lock();
        if (state && entry)
            removeIfCurrent(*state, id, entry);
    });
    std::lock_guard lock(m_state->lock);
    if (auto found = m_state->timers.find(id); found != m_state->timers.end())
        *own = found->second;
}

void TimerManager::invalidate(const std::string& id)
{
    std::lock_guard lock(m_state->lock);
    auto found = m_state->timers.find(id);
    if (found == m_state->timers.end())
        return;
    stop(found->second);
    m_state->timers.erase(found);
    platform::consoleLine("⏱️ Timer invalidated: " + id);
}

void TimerManager::invalidateAll()
{
    std::lock_guard lock(m_state->lock);
    const auto count = m_state->timers.size();
    for (auto& [id, entry] : m_state->timers)
        stop(entry);
    m_state->timers.clear();
    platform::consoleLine("⏱️ All timers invalidated (count: " + std::to_string(count) + ")");
}

bool TimerManager::isActive(const std::string& id) const
{
    std::lock_guard lock(m_state->lock);
    auto found = m_state->timers.find(id);
    return found != m_state->timers.end() && found->second->valid;
}

int TimerManager::activeTimerCount() const
{
    std::lock_guard lock(m_state->lock);
    return static_cast<int>(std::count_if(m_state->timers.begin(), m_state->timers.end(),
        [](const auto& item) { return item.second->valid.load(); }));
}

std::vector<std::string> TimerManager::activeTimerIDs() const
{
    std::lock_guard lock(m_state->lock);
    std::vector<std::string> ids;
    for (const auto& [id, entry] : m_state->timers)
        if (entry->valid)
            ids.push_back(id);
    return ids;
}

} // namespace qv

/*
 * Collects call counts and durations by metric name and prints them as a console report. Callers
 * test an atomic flag and read the clock on their own thread, then queue a small job; only jobs on
 * the serial queue touch the metrics map, so it needs no lock. start() and stop() go through the
 * same queue and so take effect in order with the samples around them. stats() and printReport()
 * wait on that queue and see what was queued before them.
 */
#include "services/PerformanceProfiler.h"

#include "platform/core/Console.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <numeric>

namespace qv {

namespace {

// Number of latest samples behind recentAvg(): the 101st sample pushes out the first, so a slow
// start fades from this average but stays in avgTime().
constexpr std::size_t kRecentWindow = 100;

std::string format(const char* pattern, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

} // namespace

// Infinity lets the first sample become the minimum through std::min; a start at 0 would stay the
// minimum for good.
PerformanceProfiler::MetricData::MetricData()
    : minTime(std::numeric_limits<double>::infinity())
{
}

void PerformanceProfiler::MetricData::record(double time)
{
    count += 1;
    totalTime += time;
    minTime = std::min(minTime, time);
    maxTime = std::max(maxTime, time);
    recentTimes.push_back(time);
    if (recentTimes.size() > kRecentWindow)
        recentTimes.erase(recentTimes.begin());
}

double PerformanceProfiler::MetricData::avgTime() const
{
    // count also includes increment() calls, which add no time: one record of 0.2 and one
    // increment give 0.1 here, while recentAvg() gives 0.2.
    return count > 0 ? totalTime / count : 0;
}

double PerformanceProfiler::MetricData::recentAvg() const
{
    if (recentTimes.empty())
        return 0;
    return std::accumulate(recentTimes.begin(), recentTimes.end(), 0.0)
        / static_cast<double>(recentTimes.size());
}

PerformanceProfiler::PerformanceProfiler()
    : m_enabled(std::make_shared<std::atomic<bool>>(false))
    , m_data(std::make_shared<Shared>())
    , m_queue(std::make_shared<platform::SerialQueue>("com.quorvantelis.profiler"))
{
}

PerformanceProfiler::~PerformanceProfiler()
{
    m_enabled->store(false);
}

PerformanceProfiler& PerformanceProfiler::shared()
{
    static auto* instance = new PerformanceProfiler();
    return *instance;
}

double PerformanceProfiler::now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void PerformanceProfiler::start()
{
    // The job copies the shared pointers instead of capturing this, so it does not depend on the
    // profiler's lifetime. The flag turns on only when the job runs.
    m_queue->async([enabled = m_enabled, data = m_data] {
        enabled->store(true);
        data->startTime = now();
        data->metrics.clear();
        platform::consoleLine("📊 PerformanceProfiler started");
    });
}

void PerformanceProfiler::stop()
{
    m_queue->async([enabled = m_enabled, data = m_data] {
        enabled->store(false);
        // Samples queued before stop() have run by now and are in the report. The metrics stay
        // readable until the next start() clears them.
        printReportOnQueue(*data);
    });
}

void PerformanceProfiler::enqueueTime(const std::string& name, double seconds)
{
    m_queue->async([data = m_data, name, seconds] { data->metrics[name].record(seconds); });
}

void PerformanceProfiler::record(const std::string& name, double seconds)
{
    if (m_enabled->load(std::memory_order_relaxed))
        enqueueTime(name, seconds);
}

void PerformanceProfiler::increment(const std::string& name)
{
    // Relaxed order is enough because the flag guards no other data; the hand-off to the queue
    // orders access to the metrics.
    if (!m_enabled->load(std::memory_order_relaxed))
        return;
    m_queue->async([data = m_data, name] { data->metrics[name].count += 1; });
}

std::function<void()> PerformanceProfiler::startTiming(const std::string& name)
{
    if (!m_enabled->load(std::memory_order_relaxed))
        return [] {};
    const double begin = now();
    // Holds the profiler's parts weakly: once the profiler is gone the closure does nothing.
    std::weak_ptr<std::atomic<bool>> enabled = m_enabled;
    std::weak_ptr<Shared> data = m_data;
    std::weak_ptr<platform::SerialQueue> queue = m_queue;
    return [enabled, data, queue, name, begin] {
        // The clock is read first so that locking and queueing do not count as measured time.
        const double elapsed = now() - begin;
        auto on = enabled.lock();
        auto target = data.lock();
        auto runner = queue.lock();
        if (!on || !target || !runner || !on->load(std::memory_order_relaxed))
            return;
        runner->async([target, name, elapsed] { target->metrics[name].record(elapsed); });
    };
}

std::optional<PerformanceProfiler::Stats> PerformanceProfiler::stats(const std::string& name)
{
    std::optional<Stats> result;
    m_queue->sync([&] {
        // find, not operator[], so that asking for an unknown name creates no metric; result then
        // stays empty.
        auto found = m_data->metrics.find(name);
        if (found == m_data->metrics.end())
            return;
        result = Stats { found->second.count, found->second.avgTime() * 1000.0,
            found->second.recentAvg() * 1000.0 };
    });
    return result;
}

void PerformanceProfiler::printReport()
{
    m_queue->sync([this] { printReportOnQueue(*m_data); });
}

std::string PerformanceProfiler::formatTime(double seconds)
{
    // 0.0005 gives 500.00µs, 0.25 gives 250.00ms and 1.5 gives 1.50s; exactly 0.001 already counts
    // as milliseconds.
    if (seconds < 0.001)
        return format("%.2fµs", seconds * 1'000'000.0);
    if (seconds < 1.0)
        return format("%.2fms", seconds * 1000.0);
    return format("%.2fs", seconds);
}

void PerformanceProfiler::printReportOnQueue(const Shared& data)
{
    const double duration = data.startTime ? now() - *data.startTime : 0.0;
    const std::string rule(60, '=');
    platform::consoleLine("\n" + rule);
    platform::consoleLine("📊 PERFORMANCE REPORT (Duration: " + format("%.1f", duration) + "s)");
    platform::consoleLine(rule);

    std::vector<std::pair<std::string, const MetricData*>> sorted;
    for (const auto& [name, metric] : data.metrics)
        sorted.emplace_back(name, &metric);
    // Largest total first; being stable, the sort leaves equal totals, such as counters at 0, in
    // the map's name order.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const auto& a, const auto& b) { return a.second->totalTime > b.second->totalTime; });
    for (const auto& [name, metric] : sorted) {
        const std::string rate = format("%.1f", metric->count / duration);
        // A metric that was only counted has no times to show, and its minTime is still infinity.
        if (metric->totalTime > 0) {
            platform::consoleLine("\n" + name + ":\n  Calls: " + std::to_string(metric->count)
                + " (" + rate + "/sec)\n  Total: " + formatTime(metric->totalTime) + "\n  Avg:   "
                + formatTime(metric->avgTime()) + "\n  Min:   " + formatTime(metric->minTime)
                + "\n  Max:   " + formatTime(metric->maxTime)
                + "\n  Recent Avg: " + formatTime(metric->recentAvg()));
        } else {
            platform::consoleLine("\n" + name + ":\n  Count: " + std::to_string(metric->count)
                + " (" + rate + "/sec)");
        }
    }
    platform::consoleLine("\n" + rule + "\n");
}

} // namespace qv

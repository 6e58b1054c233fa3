#pragma once
// Named timing and counting metrics of hot paths, printed as a report on stop(). A measurement
// costs the calling thread a flag test, clock reads and one hand-off to the profiler's own
// serial queue ("com.quorvantelis.profiler"), which does all the bookkeeping.
// Thread: any; the metrics live on the profiler's queue.

#include "platform/core/SerialQueue.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace qv {

class PerformanceProfiler {
public:
    struct Stats {
        int count = 0;
        double avgMs = 0;
        double recentAvgMs = 0;
        bool operator==(const Stats&) const = default;
    };

    // Tests make their own profilers; the application uses shared().
    PerformanceProfiler();
    ~PerformanceProfiler();
    static PerformanceProfiler& shared();

    void start();
    void stop();

    template <typename F>
    auto measure(const std::string& name, F&& block) -> std::invoke_result_t<F>
    {
        if (!m_enabled->load(std::memory_order_relaxed))
            return block();
        const double begin = now();
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            block();
            enqueueTime(name, now() - begin);
        } else {
            auto result = block();
            enqueueTime(name, now() - begin);
            return result;
        }
    }

    void record(const std::string& name, double seconds);
    void increment(const std::string& name);
    // A closure that records the time from now until it is called.
    std::function<void()> startTiming(const std::string& name);
    // Waits for the queue; must not be called from the profiler's queue.
    std::optional<Stats> stats(const std::string& name);
    void printReport();

    static std::string formatTime(double seconds);

private:
    struct MetricData {
        int count = 0;
        double totalTime = 0;
        double minTime = 0;
        double maxTime = 0;
        std::vector<double> recentTimes;
        MetricData();
        void record(double time);
        double avgTime() const;
        double recentAvg() const;
    };
    struct Shared {
        std::map<std::string, MetricData> metrics;
        std::optional<double> startTime;
    };

    static double now();
    void enqueueTime(const std::string& name, double seconds);
    static void printReportOnQueue(const Shared& data);

    // Shared with closures from startTiming, which must notice when the profiler is gone.
    std::shared_ptr<std::atomic<bool>> m_enabled;
    std::shared_ptr<Shared> m_data; // touched only on m_queue
    std::shared_ptr<platform::SerialQueue> m_queue;
};

} // namespace qv

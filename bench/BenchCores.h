#pragma once
// The cores a benchmark's figures were taken on: those this process may run on, fewer than the
// machine's when it is pinned (taskset), so a pinned run says so beside its figures.

#include <sched.h>

#include <thread>

namespace qv::bench {

inline unsigned cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return unsigned(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

} // namespace qv::bench

#pragma once
// What the memory benchmarks print: megabytes, and the C library allocator's heap in one phrase.

#include "platform/core/ProcessMemory.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace qv::bench {

inline double megabytes(std::int64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// "heap in use U MB, free F MB, arenas A"
inline std::string heapText(const platform::ProcessMemory::Heap& heap)
{
    char text[160];
    std::snprintf(text, sizeof text, "heap in use %.1f MB, free %.1f MB, arenas %d",
        megabytes(heap.inUseBytes), megabytes(heap.freeBytes), heap.arenas);
    return text;
}

} // namespace qv::bench

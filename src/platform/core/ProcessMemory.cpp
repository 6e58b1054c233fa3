#include "platform/core/ProcessMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <malloc.h>
#include <unistd.h>

namespace qv::platform {

void ProcessMemory::shareOneArena()
{
    mallopt(M_ARENA_MAX, 1);
}

void ProcessMemory::releaseFreedMemory()
{
    malloc_trim(0);
}

int64_t ProcessMemory::residentBytes()
{
    FILE* statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return 0;
    long long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%lld %lld", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : 0;
}

ProcessMemory::Heap ProcessMemory::heap()
{
    Heap heap;
    const struct mallinfo2 info = mallinfo2();
    heap.inUseBytes = static_cast<int64_t>(info.uordblks + info.hblkhd);
    heap.freeBytes = static_cast<int64_t>(info.fordblks);
    // malloc_info lists each arena as a <heap> element.
    char* text = nullptr;
    size_t length = 0;
    if (FILE* out = open_memstream(&text, &length)) {
        malloc_info(0, out);
        std::fclose(out);
        for (const char* at = text; at && (at = std::strstr(at, "<heap nr=")); ++at)
            ++heap.arenas;
    }
    std::free(text);
    return heap;
}

} // namespace qv::platform

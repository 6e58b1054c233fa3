/*
 * Trims and measures the process's heap through glibc, and reads its resident size from /proc.
 * Background trims are merged: each call raises a counter, and a single detached thread trims
 * until it has caught up, so several calls during one trim share the next.
 */
#include "platform/core/ProcessMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <mutex>
#include <thread>

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

namespace qv::platform {

namespace {

struct BackgroundRelease {
    // Guards the fields below; served never passes asked.
    std::mutex mutex;
    std::uint64_t asked = 0;
    std::uint64_t served = 0;
    bool running = false; // a thread trims, and looks again for calls made meanwhile
};

BackgroundRelease& backgroundRelease()
{
    // Never destroyed: a trim may still run on its thread while the process exits.
    static auto* release = new BackgroundRelease();
    return *release;
}

} // namespace

void ProcessMemory::shareOneArena()
{
    mallopt(M_ARENA_MAX, 1);
}

void ProcessMemory::releaseFreedMemory()
{
    malloc_trim(0);
}

void ProcessMemory::releaseFreedMemoryInBackground()
{
    auto& release = backgroundRelease();
    {
        std::lock_guard lock(release.mutex);
        ++release.asked;
        if (release.running)
            return; // the running thread trims again for this call
        release.running = true;
    }
    std::thread([&release] {
        pthread_setname_np(pthread_self(), "qv-mem-release");
        std::unique_lock lock(release.mutex);
        while (release.served < release.asked) {
            // Noted before unlocking, since a call made during the trim may free memory too late
            // for it. If asked goes from 1 to 3 meanwhile, served becomes 1 and one more trim
            // serves 3.
            const std::uint64_t serving = release.asked;
            lock.unlock();
            releaseFreedMemory();
            lock.lock();
            release.served = serving;
        }
        // Cleared under the same lock as the last comparison, so a new call is either seen by the
        // loop or starts a new thread.
        release.running = false;
    }).detach();
}

std::uint64_t ProcessMemory::backgroundReleasesAsked()
{
    auto& release = backgroundRelease();
    std::lock_guard lock(release.mutex);
    return release.asked;
}

std::uint64_t ProcessMemory::backgroundReleasesServed()
{
    auto& release = backgroundRelease();
    std::lock_guard lock(release.mutex);
    return release.served;
}

int64_t ProcessMemory::residentBytes()
{
    FILE* statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return 0;
    long long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%lld %lld", &size, &resident);
    std::fclose(statm);
    // The second number counts resident pages: 1000 pages of 4096 bytes are 4096000 bytes.
    return read == 2 ? resident * sysconf(_SC_PAGESIZE) : 0;
}

ProcessMemory::Heap ProcessMemory::heap()
{
    Heap heap;
    const struct mallinfo2 info = mallinfo2();
    // Blocks that malloc maps separately are counted in hblkhd, not in uordblks.
    heap.inUseBytes = static_cast<int64_t>(info.uordblks + info.hblkhd);
    heap.freeBytes = static_cast<int64_t>(info.fordblks);
    // malloc_info lists each arena as a <heap> element.
    char* text = nullptr;
    size_t length = 0;
    if (FILE* out = open_memstream(&text, &length)) {
        malloc_info(0, out);
        // Closing flushes the stream and makes text final, so the search comes after it.
        std::fclose(out);
        for (const char* at = text; at && (at = std::strstr(at, "<heap nr=")); ++at)
            ++heap.arenas;
    }
    // The stream's buffer belongs to the caller and outlives fclose.
    std::free(text);
    return heap;
}

} // namespace qv::platform

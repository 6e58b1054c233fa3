#pragma once
// This process's memory as the kernel and the C library's allocator see it: what is resident,
// and of the allocator's heap what is in use and what it keeps freed; and the allocator's two
// settings that let a recorder waiting in the background give back the memory of its
// recordings, trimmer windows and exports.
//
// glibc gives each new thread an arena of its own (up to eight per core), keeps what a thread
// freed resident in that arena for later allocations there, and its trim (malloc_trim) never
// reaches the free top of another thread's arena, up to 64 MB each. A recording starts some
// thirty threads (the preparation's, the capture's, the writer's, x265's pool and frame
// threads), each recording new ones: idle after four 6-second display recordings at 1080p the
// app held some 500 MB freed, more with each recording. With one arena every freed page is
// within the trim's reach. A recording allocates about a thousand times a second (heaptrack),
// far below where one arena's lock is felt. The trimmer's players and an export's pipeline free
// 400 to 700 MB at 1080p, all of it kept resident until a trim.
//
// Thread: any; shareOneArena() before the first thread starts.

#include <cstdint>

namespace qv::platform {

class ProcessMemory {
public:
    struct Heap {
        int64_t inUseBytes = 0; // allocated and not freed, mapped chunks included
        int64_t freeBytes = 0; // freed and kept by the allocator, resident or given back
        int arenas = 0;
    };

    // Has every thread allocate from the allocator's one main arena. First thing in main: a
    // thread takes its arena at its first allocation, and arenas are never given up.
    static void shareOneArena();
    // Hands every whole page the allocator keeps freed back to the kernel (malloc_trim). It
    // holds the arena's lock meanwhile (tens of milliseconds for a few hundred MB): call it
    // off the main thread.
    static void releaseFreedMemory();
    // The same on a thread of its own, for the main thread once something large has gone (a
    // recording, a trimmer window, an export). A call while an earlier one has yet to start
    // trimming joins it; one that comes while a trim runs starts another after it.
    static void releaseFreedMemoryInBackground();
    // The calls to releaseFreedMemoryInBackground() so far, and how many of them a finished
    // trim has served (a trim serves every call made before it started).
    static std::uint64_t backgroundReleasesAsked();
    static std::uint64_t backgroundReleasesServed();

    // Resident bytes (0 when the kernel does not say).
    static int64_t residentBytes();
    static Heap heap();
};

} // namespace qv::platform

#pragma once
// Keeps a window list fresh for a capture thread without making it wait: the constructor loads
// the shareable content once, on the constructing thread; a thread of its own ("qv.windowlist")
// loads it again every interval over its own X connection and publishes each result. Readers on
// any thread take the latest result; the lock they share with the loader guards only the swap
// of one pointer, never a load. The destructor stops the thread and waits for a load in flight.
// reloadAllNow() makes every refresher of the process load again at once, without waiting for
// its interval.

#include "platform/x11/ShareableContentProvider.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace qv::platform {

class ShareableContentRefresher {
public:
    struct Latest {
        std::shared_ptr<const ShareableContentSnapshot> content;
        uint64_t generation = 0; // counts the loads published so far, from 1
    };

    // Throws X11Error when the server cannot be reached.
    ShareableContentRefresher(ShareableContentOptions options, std::chrono::milliseconds interval);
    ~ShareableContentRefresher();
    ShareableContentRefresher(const ShareableContentRefresher&) = delete;
    ShareableContentRefresher& operator=(const ShareableContentRefresher&) = delete;

    Latest latest() const;
    // Wakes every refresher of the process for a load now: one of our windows has just been
    // marked kept out of captures (its mark read back from the server), and a capture that
    // hides it should know it before it shows.
    static void reloadAllNow();
    // The generation of the latest result, without taking the lock.
    uint64_t generation() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace qv::platform

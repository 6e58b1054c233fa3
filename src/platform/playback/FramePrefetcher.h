#pragma once
// Internal to the platform layer: the workers ("qv-prefetch") that fill a DecodedFrameCache.
// Each opens the movie for itself, takes the cache's next group, decodes it on one thread from
// its key frame to the next key frame, scales every picture to the cache's size (averaging, so
// that thin lines stay whole) and hands the group back. A worker gives up on a group the cache no
// longer wants, between two packets. Thread: made and destroyed on the player's video thread; the
// work on its own threads.

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace qv::platform {

class DecodedFrameCache;

class FramePrefetcher {
public:
    FramePrefetcher(
        std::filesystem::path file, std::shared_ptr<DecodedFrameCache> cache, int workers);
    // Stops the cache's jobs and joins the workers.
    ~FramePrefetcher();
    FramePrefetcher(const FramePrefetcher&) = delete;
    FramePrefetcher& operator=(const FramePrefetcher&) = delete;

    // Workers for this machine: half its cores, two to four.
    static int defaultWorkerCount();

private:
    void run();

    const std::filesystem::path m_file;
    const std::shared_ptr<DecodedFrameCache> m_cache;
    std::atomic<bool> m_stop { false };
    std::vector<std::thread> m_threads;
};

} // namespace qv::platform

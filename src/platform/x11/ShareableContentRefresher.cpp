/*
 * Runs a background loop that reloads the shareable content and publishes it as an immutable
 * snapshot with a rising generation. The loop, the readers and the static wake-up meet in one
 * shared state, whose mutex covers the snapshot and the two flags. The first load is published
 * before the thread starts, so readers find content from the beginning. A process-wide registry of
 * weak pointers lets the wake-up reach each live refresher without keeping it alive.
 */
#include "platform/x11/ShareableContentRefresher.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Logging.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace qv::platform {

struct ShareableContentRefresher::Shared {
    ShareableContentOptions options;
    std::chrono::milliseconds interval { 500 };
    std::unique_ptr<X11Connection> connection; // the loading thread's alone once it runs

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool reloadAsked = false;
    std::shared_ptr<const ShareableContentSnapshot> content;
    std::atomic<uint64_t> generation { 0 };

    // The refreshers alive in the process, for reloadAllNow().
    static std::mutex& registryMutex()
    {
        // Function-local, so it is built on first use, even from another file's static
        // initializer.
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::weak_ptr<Shared>>& registry()
    {
        static std::vector<std::weak_ptr<Shared>> live;
        return live;
    }

    void publish(std::shared_ptr<const ShareableContentSnapshot> loaded)
    {
        std::lock_guard lock(mutex);
        // After the swap `loaded` holds the previous snapshot; readers that took it earlier keep
        // it alive through their own pointers.
        content.swap(loaded);
        generation.fetch_add(1, std::memory_order_release);
        // The old snapshot is released after the lock, by `loaded` going out of scope.
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "qv.windowlist");
        for (;;) {
            {
                std::unique_lock lock(mutex);
                // The predicate is tested before sleeping, so a request made during a load is not
                // lost: the next pass loads at once.
                wake.wait_for(lock, interval, [&] { return stopping || reloadAsked; });
                if (stopping)
                    return;
                // Cleared before the load, not after, so a request arriving meanwhile brings
                // another load.
                reloadAsked = false;
            }
            if (connection->hasError())
                continue; // the server is gone; the capture thread notices on its own connection
            try {
                publish(std::make_shared<const ShareableContentSnapshot>(
                    ShareableContentProvider::load(*connection, options)));
            } catch (const std::exception& e) {
                // The previous snapshot and generation stay published, and the next pass tries
                // again.
                qCWarning(lcX11) << "Window list reload failed:" << e.what();
            }
        }
    }
};

ShareableContentRefresher::ShareableContentRefresher(
    ShareableContentOptions options, std::chrono::milliseconds interval)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->options = std::move(options);
    m_shared->interval = interval;
    m_shared->connection = std::make_unique<X11Connection>();
    // A failure here throws out of the constructor before a thread or a registry entry exists.
    m_shared->publish(std::make_shared<const ShareableContentSnapshot>(
        ShareableContentProvider::load(*m_shared->connection, m_shared->options)));
    m_thread = std::thread([shared = m_shared] { shared->run(); });
    std::lock_guard lock(Shared::registryMutex());
    auto& live = Shared::registry();
    std::erase_if(live, [](const auto& weak) { return weak.expired(); });
    live.push_back(m_shared);
}

ShareableContentRefresher::~ShareableContentRefresher()
{
    {
        std::lock_guard lock(Shared::registryMutex());
        std::erase_if(Shared::registry(), [&](const auto& weak) {
            const auto shared = weak.lock();
            return !shared || shared == m_shared;
        });
    }
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
    m_thread.join();
}

void ShareableContentRefresher::reloadAllNow()
{
    std::vector<std::shared_ptr<Shared>> woken;
    {
        std::lock_guard lock(Shared::registryMutex());
        for (const auto& weak : Shared::registry())
            if (auto shared = weak.lock())
                woken.push_back(std::move(shared));
    }
    // The strong pointers keep each state valid once the registry lock is gone, even if its
    // refresher is destroyed meanwhile.
    for (const auto& shared : woken) {
        {
            std::lock_guard lock(shared->mutex);
            shared->reloadAsked = true;
        }
        shared->wake.notify_all();
    }
}

ShareableContentRefresher::Latest ShareableContentRefresher::latest() const
{
    std::lock_guard lock(m_shared->mutex);
    // Relaxed is enough: publish() changes both under this mutex, so the pair always matches.
    return { m_shared->content, m_shared->generation.load(std::memory_order_relaxed) };
}

uint64_t ShareableContentRefresher::generation() const
{
    return m_shared->generation.load(std::memory_order_acquire);
}

} // namespace qv::platform

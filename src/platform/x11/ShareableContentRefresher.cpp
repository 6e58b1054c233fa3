#include "platform/x11/ShareableContentRefresher.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Logging.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qv::platform {

struct ShareableContentRefresher::Shared {
    ShareableContentOptions options;
    std::chrono::milliseconds interval { 500 };
    std::unique_ptr<X11Connection> connection; // the loading thread's alone once it runs

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::shared_ptr<const ShareableContentSnapshot> content;
    std::atomic<uint64_t> generation { 0 };

    void publish(std::shared_ptr<const ShareableContentSnapshot> loaded)
    {
        std::lock_guard lock(mutex);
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
                if (wake.wait_for(lock, interval, [&] { return stopping; }))
                    return;
            }
            if (connection->hasError())
                continue; // the server is gone; the capture thread notices on its own connection
            try {
                publish(std::make_shared<const ShareableContentSnapshot>(
                    ShareableContentProvider::load(*connection, options)));
            } catch (const std::exception& e) {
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
    m_shared->publish(std::make_shared<const ShareableContentSnapshot>(
        ShareableContentProvider::load(*m_shared->connection, m_shared->options)));
    m_thread = std::thread([shared = m_shared] { shared->run(); });
}

ShareableContentRefresher::~ShareableContentRefresher()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
    m_thread.join();
}

ShareableContentRefresher::Latest ShareableContentRefresher::latest() const
{
    std::lock_guard lock(m_shared->mutex);
    return { m_shared->content, m_shared->generation.load(std::memory_order_relaxed) };
}

uint64_t ShareableContentRefresher::generation() const
{
    return m_shared->generation.load(std::memory_order_acquire);
}

} // namespace qv::platform

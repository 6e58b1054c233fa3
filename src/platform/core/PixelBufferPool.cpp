/*
 * Lends out buffers whose deleter brings them back. acquire() takes an idle buffer or allocates
 * one, and dropping the last reference puts it on the idle list if the pool still exists and has
 * room. The list lives in Shared, which a running deleter keeps alive through its locked pointer.
 */
#include "platform/core/PixelBufferPool.h"

#include <mutex>
#include <vector>

namespace qv::platform {

struct PixelBufferPool::Shared {
    int width = 0;
    int height = 0;
    size_t maxIdle = 0;
    mutable std::mutex mutex;
    // Guarded by mutex; the sizes above are set in the constructor and then read without it.
    std::vector<std::unique_ptr<PixelBuffer>> idle;
};

PixelBufferPool::PixelBufferPool(int width, int height, size_t maxIdle)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->width = width;
    m_shared->height = height;
    m_shared->maxIdle = maxIdle;
}

PixelBufferPool::~PixelBufferPool() = default;

int PixelBufferPool::width() const
{
    return m_shared->width;
}
int PixelBufferPool::height() const
{
    return m_shared->height;
}

size_t PixelBufferPool::idleCount() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->idle.size();
}

PixelBufferRef PixelBufferPool::acquire()
{
    std::unique_ptr<PixelBuffer> buffer;
    {
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->idle.empty()) {
            buffer = std::move(m_shared->idle.back());
            m_shared->idle.pop_back();
        }
    }
    // Allocates outside the lock, so other threads need not wait for it.
    if (!buffer)
        buffer = std::make_unique<PixelBuffer>(m_shared->width, m_shared->height);

    // The deleter holds the pool weakly: a buffer outliving its pool is simply freed.
    std::weak_ptr<Shared> weak = m_shared;
    return PixelBufferRef(buffer.release(), [weak](PixelBuffer* b) {
        // Declared outside the lock's scope, so a surplus buffer is freed after the mutex is
        // released.
        std::unique_ptr<PixelBuffer> owned(b);
        if (auto shared = weak.lock()) {
            std::lock_guard lock(shared->mutex);
            if (shared->idle.size() < shared->maxIdle)
                shared->idle.push_back(std::move(owned));
        }
    });
}

} // namespace qv::platform

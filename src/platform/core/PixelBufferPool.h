#pragma once
// Recycles PixelBuffers of one size so capture does not allocate per frame. Thread-safe:
// capture threads acquire, any thread may drop the last reference. The pool may be destroyed
// while buffers are still out; they are then freed instead of returned.

#include "platform/core/PixelBuffer.h"

#include <cstddef>
#include <memory>

namespace qv::platform {

class PixelBufferPool {
public:
    // maxIdle: how many returned buffers are kept for reuse.
    PixelBufferPool(int width, int height, size_t maxIdle = 8);
    ~PixelBufferPool();
    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;

    int width() const;
    int height() const;
    // A buffer of the pool's size, recycled when one is idle. Contents are unspecified.
    PixelBufferRef acquire();
    size_t idleCount() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace qv::platform

#pragma once
// A BGRA frame in memory we own (capture copies into it on ingest). Rows are `stride()` bytes
// apart; stride is at least width * 4 and a multiple of 64 so SIMD converters may read whole
// lines. Buffers from a PixelBufferPool go back to the pool when the last reference drops.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv::platform {

class PixelBuffer {
public:
    // A buffer of its own, not from a pool. Width and height of 0 or below give an empty buffer.
    PixelBuffer(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }

    uint8_t* data() { return m_bytes.data(); }
    const uint8_t* data() const { return m_bytes.data(); }
    uint8_t* row(int y) { return m_bytes.data() + static_cast<size_t>(y) * m_stride; }
    const uint8_t* row(int y) const { return m_bytes.data() + static_cast<size_t>(y) * m_stride; }
    size_t byteCount() const { return m_bytes.size(); }

    // Fills every pixel with one colour (B, G, R, A order in memory).
    void fill(uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255);
    // Copies from another BGRA image with its own stride; sizes must match.
    void copyFrom(const uint8_t* src, int srcStride);
    // A deep copy with its own memory, not tied to any pool.
    std::shared_ptr<PixelBuffer> clone() const;

    static int strideFor(int width);

private:
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    std::vector<uint8_t> m_bytes;
};

using PixelBufferRef = std::shared_ptr<PixelBuffer>;

} // namespace qv::platform

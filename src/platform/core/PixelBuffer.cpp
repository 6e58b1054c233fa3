/*
 * Allocates, fills and copies frames of 4 bytes per pixel. The constructor sets size, stride and
 * memory together, and the row loops step by stride but touch only pixel bytes, leaving the
 * padding alone.
 */
#include "platform/core/PixelBuffer.h"

#include <algorithm>
#include <cstring>

namespace qv::platform {

int PixelBuffer::strideFor(int width)
{
    if (width <= 0)
        return 0;
    int bytes = width * 4;
    // Rounds up to a multiple of 64: width 16 is 64 bytes and stays 64, width 17 is 68 bytes and
    // becomes 128.
    return (bytes + 63) / 64 * 64;
}

PixelBuffer::PixelBuffer(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    m_width = width;
    m_height = height;
    m_stride = strideFor(width);
    m_bytes.resize(static_cast<size_t>(m_stride) * height);
}

void PixelBuffer::fill(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    for (int y = 0; y < m_height; ++y) {
        uint8_t* p = row(y);
        for (int x = 0; x < m_width; ++x, p += 4) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = a;
        }
    }
}

void PixelBuffer::copyFrom(const uint8_t* src, int srcStride)
{
    const size_t lineBytes = static_cast<size_t>(m_width) * 4;
    for (int y = 0; y < m_height; ++y)
        std::memcpy(row(y), src + static_cast<size_t>(y) * srcStride, lineBytes);
}

std::shared_ptr<PixelBuffer> PixelBuffer::clone() const
{
    auto copy = std::make_shared<PixelBuffer>(m_width, m_height);
    if (!isEmpty())
        copy->copyFrom(data(), m_stride);
    return copy;
}

} // namespace qv::platform

#include "platform/x11/PixelBlend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace qv::platform {
namespace {

// x / 255 rounded, for x up to 255 * 255 + 255; the vector steps below round alike.
inline unsigned div255(unsigned x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

#if defined(__SSE2__)
inline __m128i div255(__m128i x)
{
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Two premultiplied pixels over two others, in 16-bit lanes: s + d * (255 - alpha of s) / 255.
inline __m128i over(__m128i s, __m128i d)
{
    const __m128i alpha = _mm_shufflehi_epi16(
        _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    return _mm_add_epi16(s, div255(_mm_mullo_epi16(d, keep)));
}
#endif

} // namespace

void copyOpaque(const uint8_t* src, int srcStride, int w, int h, PixelBuffer& dst, int dx, int dy)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
        uint8_t* d = dst.row(dy + y) + static_cast<size_t>(dx) * 4;
        int x = 0;
#if defined(__SSE2__)
        // GCC does not vectorise the plain loop at -O2: a 1080p frame took 7 ms instead of 1.
        const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        for (; x + 16 <= w; x += 16) {
            const auto* in = reinterpret_cast<const __m128i*>(s + static_cast<size_t>(x) * 4);
            auto* out = reinterpret_cast<__m128i*>(d + static_cast<size_t>(x) * 4);
            const __m128i p0 = _mm_loadu_si128(in), p1 = _mm_loadu_si128(in + 1);
            const __m128i p2 = _mm_loadu_si128(in + 2), p3 = _mm_loadu_si128(in + 3);
            _mm_storeu_si128(out, _mm_or_si128(p0, opaque));
            _mm_storeu_si128(out + 1, _mm_or_si128(p1, opaque));
            _mm_storeu_si128(out + 2, _mm_or_si128(p2, opaque));
            _mm_storeu_si128(out + 3, _mm_or_si128(p3, opaque));
        }
#endif
        for (; x < w; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, s + static_cast<size_t>(x) * 4, 4);
            pixel |= 0xFF000000u;
            std::memcpy(d + static_cast<size_t>(x) * 4, &pixel, 4);
        }
    }
}

void blendOver(const uint8_t* src, int srcStride, int w, int h, PixelBuffer& dst, int dx, int dy,
    bool srcHasAlpha, uint8_t opacity)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
        uint8_t* d = dst.row(dy + y) + static_cast<size_t>(dx) * 4;
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i fade = _mm_set1_epi16(opacity);
        for (; x + 4 <= w; x += 4) {
            __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 4));
            if (!srcHasAlpha)
                in = _mm_or_si128(in, opaque);
            const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x * 4));
            __m128i lo = _mm_unpacklo_epi8(in, zero), hi = _mm_unpackhi_epi8(in, zero);
            if (opacity != 255) {
                lo = div255(_mm_mullo_epi16(lo, fade));
                hi = div255(_mm_mullo_epi16(hi, fade));
            }
            lo = over(lo, _mm_unpacklo_epi8(under, zero));
            hi = over(hi, _mm_unpackhi_epi8(under, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 4),
                _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
        }
#endif
        for (; x < w; ++x) {
            const uint8_t* p = s + static_cast<size_t>(x) * 4;
            uint8_t* q = d + static_cast<size_t>(x) * 4;
            unsigned px[4] = { p[0], p[1], p[2], srcHasAlpha ? p[3] : 255u };
            if (opacity != 255)
                for (unsigned& c : px)
                    c = div255(c * opacity);
            const unsigned keep = 255u - px[3];
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<uint8_t>(std::min(255u, px[c] + div255(q[c] * keep)));
            q[3] = 0xFF;
        }
    }
}

} // namespace qv::platform

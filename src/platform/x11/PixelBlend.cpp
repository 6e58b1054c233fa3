#include "platform/x11/PixelBlend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QV_BLEND_AVX2 1
#endif

#include <algorithm>
#include <cstring>

namespace qv::platform {
namespace {

// x / 255 rounded, exact for x up to 255 * 255: one multiply and a shift, as the vector steps
// below do it (a multiply-high by 257), so every path rounds alike.
inline unsigned div255(unsigned x)
{
    return ((x + 128) * 257) >> 16;
}

// One pixel: `s` premultiplied, faded by `opacity`, over `d`; the frame's alpha is opaque.
inline void blendPixel(const uint8_t* p, uint8_t* q, bool srcHasAlpha, unsigned opacity)
{
    unsigned px[4] = { p[0], p[1], p[2], srcHasAlpha ? p[3] : 255u };
    if (opacity != 255)
        for (unsigned& c : px)
            c = div255(c * opacity);
    const unsigned keep = 255u - px[3];
    for (int c = 0; c < 3; ++c)
        q[c] = static_cast<uint8_t>(std::min(255u, px[c] + div255(q[c] * keep)));
    q[3] = 0xFF;
}

inline void blendTail(
    const uint8_t* s, uint8_t* d, int x, int w, bool srcHasAlpha, unsigned opacity)
{
    for (; x < w; ++x)
        blendPixel(
            s + static_cast<size_t>(x) * 4, d + static_cast<size_t>(x) * 4, srcHasAlpha, opacity);
}

// The vector steps keep each pixel's four bytes in two 16-bit lane pairs, blue and red in one
// (masked), green and alpha in the other (shifted down), so nothing is unpacked or packed, and
// add the scaled pixel beneath with unsigned saturation, as the plain step clamps it.

#if defined(__SSE2__)
// Each byte of `v` times the 16-bit factor of its lane pair, divided by 255 rounded.
inline __m128i scaleSse2(__m128i v, __m128i factor)
{
    const __m128i low = _mm_set1_epi16(0x00FF), half = _mm_set1_epi16(128);
    const __m128i mul = _mm_set1_epi16(257);
    __m128i br = _mm_mullo_epi16(_mm_and_si128(v, low), factor);
    __m128i ga = _mm_mullo_epi16(_mm_srli_epi16(v, 8), factor);
    br = _mm_mulhi_epu16(_mm_add_epi16(br, half), mul);
    ga = _mm_mulhi_epu16(_mm_add_epi16(ga, half), mul);
    return _mm_or_si128(br, _mm_slli_epi16(ga, 8));
}

// Four premultiplied pixels over four others: s + d * (255 - alpha of s) / 255, made opaque.
inline __m128i overSse2(__m128i s, __m128i d)
{
    __m128i alpha = _mm_srli_epi32(s, 24);
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    const __m128i keep = _mm_xor_si128(alpha, _mm_set1_epi16(0xFF));
    return _mm_or_si128(
        _mm_adds_epu8(s, scaleSse2(d, keep)), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// A row from pixel `x` on, sixteen pixels a step, then four; returns where it stopped. Steps
// whose sixteen pixels are all opaque or all transparent (most of a window with rounded
// corners or client-side shadows) take no multiply.
inline int blendRowSse2(
    const uint8_t* s, uint8_t* d, int x, int w, bool srcHasAlpha, uint8_t opacity)
{
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i fade = _mm_set1_epi16(opacity);
    const bool faded = opacity != 255;
    auto load = [&](const uint8_t* at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if (!srcHasAlpha)
            v = _mm_or_si128(v, opaque);
        return faded ? scaleSse2(v, fade) : v;
    };
    for (; x + 16 <= w; x += 16) {
        const uint8_t* in = s + static_cast<size_t>(x) * 4;
        auto* out = reinterpret_cast<__m128i*>(d + static_cast<size_t>(x) * 4);
        const __m128i p[4] = { load(in), load(in + 16), load(in + 32), load(in + 48) };
        const __m128i all = _mm_and_si128(_mm_and_si128(p[0], p[1]), _mm_and_si128(p[2], p[3]));
        const __m128i any = _mm_or_si128(_mm_or_si128(p[0], p[1]), _mm_or_si128(p[2], p[3]));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(all, opaque), opaque)) == 0xFFFF) {
            for (int i = 0; i < 4; ++i)
                _mm_storeu_si128(out + i, p[i]);
        } else if (_mm_movemask_epi8(
                       _mm_cmpeq_epi8(_mm_and_si128(any, opaque), _mm_setzero_si128()))
            == 0xFFFF) {
            for (int i = 0; i < 4; ++i)
                _mm_storeu_si128(
                    out + i, _mm_or_si128(_mm_adds_epu8(p[i], _mm_loadu_si128(out + i)), opaque));
        } else {
            for (int i = 0; i < 4; ++i)
                _mm_storeu_si128(out + i, overSse2(p[i], _mm_loadu_si128(out + i)));
        }
    }
    for (; x + 4 <= w; x += 4) {
        auto* out = reinterpret_cast<__m128i*>(d + static_cast<size_t>(x) * 4);
        _mm_storeu_si128(out, overSse2(load(s + static_cast<size_t>(x) * 4), _mm_loadu_si128(out)));
    }
    return x;
}
#endif

#if defined(QV_BLEND_AVX2)
__attribute__((target("avx2"))) inline __m256i scaleAvx2(__m256i v, __m256i factor)
{
    const __m256i low = _mm256_set1_epi16(0x00FF), half = _mm256_set1_epi16(128);
    const __m256i mul = _mm256_set1_epi16(257);
    __m256i br = _mm256_mullo_epi16(_mm256_and_si256(v, low), factor);
    __m256i ga = _mm256_mullo_epi16(_mm256_srli_epi16(v, 8), factor);
    br = _mm256_mulhi_epu16(_mm256_add_epi16(br, half), mul);
    ga = _mm256_mulhi_epu16(_mm256_add_epi16(ga, half), mul);
    return _mm256_or_si256(br, _mm256_slli_epi16(ga, 8));
}

__attribute__((target("avx2"))) inline __m256i overAvx2(__m256i s, __m256i d)
{
    __m256i alpha = _mm256_srli_epi32(s, 24);
    alpha = _mm256_or_si256(alpha, _mm256_slli_epi32(alpha, 16));
    const __m256i keep = _mm256_xor_si256(alpha, _mm256_set1_epi16(0xFF));
    return _mm256_or_si256(
        _mm256_adds_epu8(s, scaleAvx2(d, keep)), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

// As blendRowSse2's sixteen-pixel steps, eight pixels a lane.
__attribute__((target("avx2"))) int blendRowAvx2(
    const uint8_t* s, uint8_t* d, int w, bool srcHasAlpha, uint8_t opacity)
{
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i fade = _mm256_set1_epi16(opacity);
    const bool faded = opacity != 255;
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const auto* in = reinterpret_cast<const __m256i*>(s + static_cast<size_t>(x) * 4);
        auto* out = reinterpret_cast<__m256i*>(d + static_cast<size_t>(x) * 4);
        __m256i p0 = _mm256_loadu_si256(in), p1 = _mm256_loadu_si256(in + 1);
        if (!srcHasAlpha) {
            p0 = _mm256_or_si256(p0, opaque);
            p1 = _mm256_or_si256(p1, opaque);
        }
        if (faded) {
            p0 = scaleAvx2(p0, fade);
            p1 = scaleAvx2(p1, fade);
        }
        if (_mm256_testc_si256(_mm256_and_si256(p0, p1), opaque)) {
            _mm256_storeu_si256(out, p0);
            _mm256_storeu_si256(out + 1, p1);
        } else if (_mm256_testz_si256(_mm256_or_si256(p0, p1), opaque)) {
            _mm256_storeu_si256(
                out, _mm256_or_si256(_mm256_adds_epu8(p0, _mm256_loadu_si256(out)), opaque));
            _mm256_storeu_si256(out + 1,
                _mm256_or_si256(_mm256_adds_epu8(p1, _mm256_loadu_si256(out + 1)), opaque));
        } else {
            _mm256_storeu_si256(out, overAvx2(p0, _mm256_loadu_si256(out)));
            _mm256_storeu_si256(out + 1, overAvx2(p1, _mm256_loadu_si256(out + 1)));
        }
    }
    return x;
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

BlendInstructions widestBlendInstructions()
{
#if defined(QV_BLEND_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return BlendInstructions::Avx2;
#endif
#if defined(__SSE2__)
    return BlendInstructions::Sse2;
#else
    return BlendInstructions::Plain;
#endif
}

void blendOver(const uint8_t* src, int srcStride, int w, int h, PixelBuffer& dst, int dx, int dy,
    bool srcHasAlpha, uint8_t opacity)
{
    blendOverUsing(
        widestBlendInstructions(), src, srcStride, w, h, dst, dx, dy, srcHasAlpha, opacity);
}

void blendOverUsing(BlendInstructions instructions, const uint8_t* src, int srcStride, int w, int h,
    PixelBuffer& dst, int dx, int dy, bool srcHasAlpha, uint8_t opacity)
{
    instructions = std::min(instructions, widestBlendInstructions());
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
        uint8_t* d = dst.row(dy + y) + static_cast<size_t>(dx) * 4;
        int x = 0;
#if defined(QV_BLEND_AVX2)
        if (instructions >= BlendInstructions::Avx2)
            x = blendRowAvx2(s, d, w, srcHasAlpha, opacity);
#endif
#if defined(__SSE2__)
        if (instructions >= BlendInstructions::Sse2)
            x = blendRowSse2(s, d, x, w, srcHasAlpha, opacity);
#endif
        blendTail(s, d, x, w, srcHasAlpha, opacity);
    }
}

} // namespace qv::platform

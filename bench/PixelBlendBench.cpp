// What a grab pays to put a full-screen (1920 x 1080) window's pixels into its frame: copied
// opaque, blended as a translucent 32-bit window (pixels of every alpha, or a window drawn with
// client-side shadows: opaque within, translucent at its edges), and blended as an opaque window
// faded by its opacity property, as a compositing manager shows the last three.
//   bench_pixel_blend [--benchmark_...]

#include "platform/core/PixelBuffer.h"
#include "platform/x11/PixelBlend.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using qv::platform::PixelBuffer;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Premultiplied pixels of every alpha, and a frame beneath them of other colours.
struct Scene {
    std::vector<uint8_t> window;
    PixelBuffer frame { kWidth, kHeight };
    Scene()
        : window(static_cast<size_t>(kWidth) * kHeight * 4)
    {
        uint32_t seed = 1;
        for (size_t i = 0; i < window.size(); i += 4) {
            seed = seed * 1664525u + 1013904223u;
            const uint8_t alpha = static_cast<uint8_t>(seed >> 24);
            for (int c = 0; c < 3; ++c)
                window[i + c] = static_cast<uint8_t>(((seed >> (8 * c)) & 0xFF) * alpha / 255);
            window[i + 3] = alpha;
        }
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth * 4; ++x)
                frame.row(y)[x] = static_cast<uint8_t>(x * 7 + y);
    }
};

void BM_CopyOpaqueFullScreen(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        qv::platform::copyOpaque(
            scene.window.data(), kWidth * 4, kWidth, kHeight, scene.frame, 0, 0);
        benchmark::DoNotOptimize(scene.frame.row(0)[0]);
    }
}
BENCHMARK(BM_CopyOpaqueFullScreen)->Unit(benchmark::kMillisecond);

void BM_BlendTranslucentFullScreen(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        qv::platform::blendOver(
            scene.window.data(), kWidth * 4, kWidth, kHeight, scene.frame, 0, 0);
        benchmark::DoNotOptimize(scene.frame.row(0)[0]);
    }
}
BENCHMARK(BM_BlendTranslucentFullScreen)->Unit(benchmark::kMillisecond);

// An opaque window inset 40 px in its 32-bit window, a shadow fading out over 24 px around it,
// nothing beyond: as toolkits draw client-side decorations.
void BM_BlendShadowedWindowFullScreen(benchmark::State& state)
{
    Scene scene;
    constexpr int kInset = 40, kShadow = 24;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int edge = std::min(std::min(x, kWidth - 1 - x), std::min(y, kHeight - 1 - y));
            const int alpha = edge >= kInset ? 255
                : edge < kInset - kShadow    ? 0
                                             : 100 * (edge - (kInset - kShadow)) / kShadow;
            uint8_t* p = scene.window.data() + (static_cast<size_t>(y) * kWidth + x) * 4;
            if (alpha != 255)
                p[0] = p[1] = p[2] = 0;
            p[3] = static_cast<uint8_t>(alpha);
        }
    for (auto _ : state) {
        qv::platform::blendOver(
            scene.window.data(), kWidth * 4, kWidth, kHeight, scene.frame, 0, 0);
        benchmark::DoNotOptimize(scene.frame.row(0)[0]);
    }
}
BENCHMARK(BM_BlendShadowedWindowFullScreen)->Unit(benchmark::kMillisecond);

void BM_BlendFadedFullScreen(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        qv::platform::blendOver(
            scene.window.data(), kWidth * 4, kWidth, kHeight, scene.frame, 0, 0, false, 128);
        benchmark::DoNotOptimize(scene.frame.row(0)[0]);
    }
}
BENCHMARK(BM_BlendFadedFullScreen)->Unit(benchmark::kMillisecond);

} // namespace

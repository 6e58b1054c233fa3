/*
 * Times one MediaTime addition plus one comparison per iteration.
 */
#include "platform/core/MediaTime.h"

#include <benchmark/benchmark.h>

using qv::platform::MediaTime;

static void BM_MediaTimeAddCompare(benchmark::State& state)
{
    MediaTime t(0, 48000);
    const MediaTime step(1, 30);
    for (auto _ : state) {
        // Each sum feeds the next addition, so t keeps growing across iterations.
        t = t + step;
        benchmark::DoNotOptimize(t < MediaTime(1'000'000, 1));
    }
}
BENCHMARK(BM_MediaTimeAddCompare);

// Automatic zoom analysis of an hour-long recording: 30 cursor samples a second (108,000) that
// alternate between moves and rests, and a few hundred clicks of every kind.

#include "metadata/AttentionAnalyzer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

// Builds one synthetic hour of cursor samples and clicks, then times the analyzer on it. The
// generator's fixed seed makes the input repeat between runs for a given click count, so timings
// stay comparable; adding or reordering random draws changes the data.
qv::AttentionAnalyzerInput hourOfActivity(int clickCount)
{
    std::mt19937 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    qv::AttentionAnalyzerInput input;
    input.duration = 3600;

    double x = 0.5, y = 0.5, targetX = 0.5, targetY = 0.5;
    int restFrames = 0;
    input.cursorPositions.reserve(108000);
    for (int i = 0; i < 108000; ++i) {
        if (restFrames > 0) {
            // The position stays put while a rest counts down, so identical samples are still
            // pushed.
            --restFrames;
        } else if (std::abs(targetX - x) < 0.005 && std::abs(targetY - y) < 0.005) {
            targetX = unit(random);
            targetY = unit(random);
            restFrames = static_cast<int>(unit(random) * 90); // rests up to 3 s
        } else {
            // Each frame covers a fifth of the remaining distance, so a gap of 0.5 falls below
            // 0.005 after 21 frames.
            x += (targetX - x) * 0.2;
            y += (targetY - y) * 0.2;
        }
        input.cursorPositions.push_back(qv::CursorPosition(i / 30.0, { x, y }));
    }

    const qv::ClickType types[] = { qv::ClickType::leftClick, qv::ClickType::leftClick,
        qv::ClickType::leftClick, qv::ClickType::rightClick, qv::ClickType::doubleClick };
    for (int i = 0; i < clickCount; ++i) {
        // Times are drawn independently, so clicks are not in time order.
        double t = unit(random) * input.duration;
        const auto& near
            = input
                  .cursorPositions[std::min<std::size_t>(107999, static_cast<std::size_t>(t * 30))];
        // The click lands where the cursor was: t = 10.5 takes sample 315.
        input.cursorClicks.push_back(qv::CursorClick(t, near.position, types[i % 5]));
    }
    return input;
}

void analyzeHour(benchmark::State& state)
{
    // Built before the loop, so generation is not timed.
    const auto input = hourOfActivity(static_cast<int>(state.range(0)));
    qv::AttentionAnalyzer analyzer;
    std::size_t segments = 0;
    for (auto _ : state) {
        auto result = analyzer.analyze(input);
        segments = result.zoomSegments.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["samples"] = static_cast<double>(input.cursorPositions.size());
}

} // namespace

// The argument is the click count; the sample count stays the same.
BENCHMARK(analyzeHour)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

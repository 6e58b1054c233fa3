/*
 * Divides the audio into equal runs of samples, called buckets, and averages the magnitude in
 * each. A first reader only finds out whether there is audio and at what rate, since the bucket
 * size must be known before the work is split. Each thread then opens its own reader and adds into
 * its own Buckets, so the adding needs no lock. Once all threads are joined, the partial sums are
 * merged, averaged and divided by the highest average.
 */
#include "editing/WaveformGenerator.h"

#include "platform/core/Console.h"
#include "platform/playback/AssetAudioReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>

namespace qv {

namespace {
// One set per thread, each covering all n buckets, so merging is a plain addition by index.
struct Buckets {
    std::vector<double> sums;
    std::vector<int64_t> counts;
    explicit Buckets(int n)
        : sums(static_cast<size_t>(n), 0.0)
        , counts(static_cast<size_t>(n), 0)
    {
    }
};
// Below this many samples per thread, more threads cost more than they save.
constexpr int64_t kMinimumSamplesPerThread = 48000 * 20;
} // namespace

// 2 s gives 100, raised to 200; 10.5 s gives 525; 60 s gives 3000, cut to 2000. The limits are
// applied as doubles before the cast, so a huge duration cannot overflow the int.
int WaveformGenerator::sampleCount(double duration)
{
    if (!std::isfinite(duration) || duration <= 0)
        return 0;
    const double perSecond = std::trunc(duration * kSamplesPerSecond);
    return static_cast<int>(
        std::min<double>(kMaximumSamples, std::max<double>(kMinimumSamples, perSecond)));
}

std::vector<float> WaveformGenerator::generateWaveform(
    const platform::Asset& asset, double duration, int threads)
{
    const int n = sampleCount(duration);
    if (n == 0)
        return {};
    std::vector<float> values(static_cast<size_t>(n), 0.0f);

    int rate = 0;
    try {
        platform::AssetAudioReader probe(asset);
        if (!probe.hasAudio())
            return values;
        rate = probe.sampleRate();
    } catch (const std::exception& error) {
        platform::consoleLine(std::string("Error generating waveform: ") + error.what());
        return values;
    }
    // 10 s at 48000 Hz is 480000 samples; over 500 buckets that makes 960 each. Both lower limits
    // of 1 keep perBucket from being 0, which would divide by zero below.
    const int64_t total = std::max<int64_t>(1, static_cast<int64_t>(std::floor(rate * duration)));
    const int64_t perBucket = std::max<int64_t>(1, total / n);

    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1.
    if (threads <= 0)
        threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // 60 s at 48000 Hz is 2880000 samples, enough for 3 threads even if 8 are allowed. Short audio
    // gives 0 here and is raised to one thread.
    threads = static_cast<int>(
        std::clamp<int64_t>(total / kMinimumSamplesPerThread, 1, std::max(1, threads)));

    // Each thread reads a run of whole buckets; the last also reads what lies past the duration.
    std::vector<Buckets> parts(static_cast<size_t>(threads), Buckets(n));
    auto work = [&](int part) {
        // With 500 buckets and 3 threads the parts are 0 to 166, 166 to 333 and 333 to 500. One
        // part's end is computed just like the next one's start, so no bucket is skipped or read
        // twice.
        const int firstBucket = n * part / threads;
        const int lastBucket = n * (part + 1) / threads;
        const int64_t first = firstBucket * perBucket;
        const int64_t last = part + 1 == threads ? INT64_MAX : lastBucket * perBucket;
        Buckets& b = parts[static_cast<size_t>(part)];
        // An exception leaving a std::thread's function would end the program, so each part
        // catches its own and keeps what it has added so far.
        try {
            platform::AssetAudioReader reader(asset);
            // A reader that stops early leaves what it filled; the rest stays 0.
            reader.read(first, last, [&](const int16_t* samples, size_t count, int64_t at) {
                for (size_t i = 0; i < count; ++i) {
                    const int64_t j = at + static_cast<int64_t>(i);
                    const auto bucket
                        = static_cast<size_t>(std::min<int64_t>(n - 1, j / perBucket));
                    b.sums[bucket] += std::abs(static_cast<int>(samples[i])) / 32767.0;
                    b.counts[bucket] += 1;
                }
            });
        } catch (const std::exception&) {
        }
    };
    if (threads == 1) {
        work(0);
    } else {
        std::vector<std::thread> pool;
        for (int part = 0; part < threads; ++part)
            pool.emplace_back(work, part);
        for (std::thread& t : pool)
            t.join();
    }

    double peak = 0;
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        int64_t count = 0;
        for (const Buckets& b : parts) {
            sum += b.sums[static_cast<size_t>(i)];
            count += b.counts[static_cast<size_t>(i)];
        }
        // Skipping an empty bucket avoids a division by zero and leaves its value at the initial
        // 0.
        if (count == 0)
            continue;
        const double average = sum / static_cast<double>(count);
        values[static_cast<size_t>(i)] = static_cast<float>(average);
        peak = std::max(peak, average);
    }
    // Pure silence has a peak of 0 and is returned as zeros, without dividing.
    if (peak > 0) {
        const auto peakValue = static_cast<float>(peak);
        for (float& v : values)
            v = std::min(1.0f, v / peakValue);
    }
    return values;
}

} // namespace qv

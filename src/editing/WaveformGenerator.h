#pragma once
// The recording's audio as the timeline draws it: N values from 0 to 1, N = 50 per second of
// video held to 200...2000. The first audio track is decoded as the mono mix in 16-bit samples
// at the track's own rate; each value is the mean magnitude (|v| / 32767) of its equal stretch
// of samples, scaled so the loudest stretch is 1. Samples past N stretches pile into the last;
// stretches the audio does not reach stay 0.
//
// Stretches of the track are decoded in parallel, each by a reader of its own; every value
// matches a single pass within 0.01. It never fails: no duration gives an empty list, no audio
// or an unreadable track N zeros.
// Thread: any; no state, several may run at once. Blocks: run it on a worker.

#include "platform/playback/Asset.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace qv {

class WaveformGenerator {
public:
    static constexpr int kMinimumSamples = 200;
    static constexpr int kMaximumSamples = 2000;
    static constexpr double kSamplesPerSecond = 50;

    // N for a video of `duration` seconds; 0 for a duration that is not a positive number.
    static int sampleCount(double duration);

    // `threads` 0: one per core, at most eight.
    static std::vector<float> generateWaveform(
        const platform::Asset& asset, double duration, int threads = 0);
};

} // namespace qv

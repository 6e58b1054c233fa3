#pragma once
// Measures for captured test tones: level and frequency of one channel.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace qv::test {

inline double rms(const std::vector<float>& s, size_t skip = 0)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = skip; i < s.size(); ++i, ++n)
        sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// Frequency from upward zero crossings; good to a few Hz over a second of a clean tone.
inline double zeroCrossingHz(const std::vector<float>& s, double rate, size_t skip = 0)
{
    long first = -1, last = -1, count = 0;
    for (size_t i = skip + 1; i < s.size(); ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            if (first < 0)
                first = long(i);
            else
                ++count;
            last = long(i);
        }
    }
    if (count == 0)
        return 0.0;
    return double(count) * rate / double(last - first);
}

// The amplitude of a frequency within samples [first, first + count) of a 48 kHz signal, seen
// through a Hann window so that a neighbouring tone does not leak into it.
inline double toneAmplitude(const std::vector<float>& s, double hz, size_t first, size_t count)
{
    if (first >= s.size())
        return 0;
    count = std::min(count, s.size() - first);
    double re = 0, im = 0, weights = 0;
    for (size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(count));
        const double phase = 2 * M_PI * hz * double(i) / 48000.0;
        re += w * s[first + i] * std::cos(phase);
        im += w * s[first + i] * std::sin(phase);
        weights += w;
    }
    return weights > 0 ? 2 * std::sqrt(re * re + im * im) / weights : 0;
}

} // namespace qv::test

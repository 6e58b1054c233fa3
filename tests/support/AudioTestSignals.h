#pragma once
// Measures for captured test tones: level and frequency of one channel.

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

// Power of one frequency against the signal's total power (Goertzel), 0..1.
inline double toneShare(const std::vector<float>& s, double rate, double hz)
{
    if (s.empty())
        return 0.0;
    double w = 2.0 * M_PI * hz / rate, c = 2.0 * std::cos(w), s1 = 0, s2 = 0, total = 0;
    for (float x : s) {
        double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += double(x) * x;
    }
    double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return total > 0 ? 2.0 * power / (double(s.size()) * total) : 0.0;
}

} // namespace qv::test

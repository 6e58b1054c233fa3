/*
 * Calculates with value/timescale fractions and clamps results to 64 bits instead of letting them
 * wrap. Integer steps use 128-bit intermediates, and steps with a double use long double. Sums and
 * differences first bring both operands to the larger timescale through rescale, which may round;
 * comparison cross-multiplies and does not round.
 */
#include "platform/core/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace qv::platform {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t clampToInt64(long double v)
{
    // NaN compares false with both limits and would reach the cast, which is undefined for it.
    if (std::isnan(v))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    if (v >= 9223372036854775807.0L)
        return kMax;
    if (v <= -9223372036854775808.0L)
        return kMin;
    return static_cast<int64_t>(v);
}

int64_t saturate(__int128 v)
{
    if (v > kMax)
        return kMax;
    if (v < kMin)
        return kMin;
    return static_cast<int64_t>(v);
}

// value * to / from, rounded half away from zero, saturating.
int64_t rescale(int64_t value, int32_t from, int32_t to)
{
    if (from == to)
        return value;
    // Callers return early for invalid times, so from is above 0 and the division is defined.
    __int128 num = static_cast<__int128>(value) * to;
    __int128 half = from / 2;
    // Division truncates towards zero, so half the divisor is first added away from zero: 3/2 at
    // timescale 1 is (3 + 1) / 2 = 2, and -3/2 is (-3 - 1) / 2 = -2.
    __int128 q = num >= 0 ? (num + half) / from : (num - half) / from;
    return saturate(q);
}

} // namespace

MediaTime MediaTime::fromSeconds(double seconds, int32_t timescale)
{
    if (std::isnan(seconds) || timescale <= 0)
        return invalid();
    long double scaled = static_cast<long double>(seconds) * timescale;
    return { clampToInt64(std::roundl(scaled)), timescale };
}

double MediaTime::seconds() const
{
    // The invalid time has timescale 0, so it must not reach the division.
    if (!m_valid)
        return 0.0;
    return static_cast<double>(static_cast<long double>(m_value) / m_timescale);
}

MediaTime MediaTime::convertScale(int32_t timescale) const
{
    if (!m_valid || timescale <= 0)
        return invalid();
    return { rescale(m_value, m_timescale, timescale), timescale };
}

MediaTime MediaTime::operator+(const MediaTime& other) const
{
    if (!m_valid || !other.m_valid)
        return invalid();
    // For 1/30 + 1/1000 the scale is 1000: 1/30 becomes 33/1000 and the sum is 34/1000.
    int32_t ts = std::max(m_timescale, other.m_timescale);
    __int128 sum = static_cast<__int128>(rescale(m_value, m_timescale, ts))
        + rescale(other.m_value, other.m_timescale, ts);
    return { saturate(sum), ts };
}

MediaTime MediaTime::operator-(const MediaTime& other) const
{
    if (!m_valid || !other.m_valid)
        return invalid();
    int32_t ts = std::max(m_timescale, other.m_timescale);
    __int128 diff = static_cast<__int128>(rescale(m_value, m_timescale, ts))
        - rescale(other.m_value, other.m_timescale, ts);
    return { saturate(diff), ts };
}

MediaTime MediaTime::multipliedBy(double factor) const
{
    if (!m_valid || std::isnan(factor))
        return invalid();
    long double v = static_cast<long double>(m_value) * factor;
    // An infinite factor clamps to a limit, except that 0 times infinity is NaN, which becomes 0.
    return { clampToInt64(std::roundl(v)), m_timescale };
}

std::strong_ordering MediaTime::operator<=>(const MediaTime& other) const
{
    // false orders before true, which puts the invalid time first and makes two invalid times
    // equal.
    if (!m_valid || !other.m_valid)
        return m_valid <=> other.m_valid;
    // a/b <=> c/d  <=>  a*d <=> c*b, exact in 128 bits.
    __int128 lhs = static_cast<__int128>(m_value) * other.m_timescale;
    // 1/2 and 500/1000 both give 1000 here, so they are equal despite their different fields.
    __int128 rhs = static_cast<__int128>(other.m_value) * m_timescale;
    return lhs <=> rhs;
}

std::string MediaTime::description() const
{
    if (!m_valid)
        return "invalid";
    return std::to_string(m_value) + "/" + std::to_string(m_timescale);
}

} // namespace qv::platform

#pragma once
// A rational media time (value / timescale seconds), the time type of every sample buffer,
// writer session and capture clock. Plain value type; safe to copy between threads.

#include <compare>
#include <cstdint>
#include <string>

namespace qv::platform {

class MediaTime {
public:
    static constexpr int32_t kDefaultTimescale = 1'000'000'000; // nanoseconds

    // The invalid time (no value). Default construction gives it too.
    constexpr MediaTime() = default;
    // A valid time; a timescale of 0 or below gives the invalid time.
    constexpr MediaTime(int64_t value, int32_t timescale)
        : m_value(value)
        , m_timescale(timescale > 0 ? timescale : 0)
        , m_valid(timescale > 0)
    {
    }

    static constexpr MediaTime invalid() { return {}; }
    static constexpr MediaTime zero() { return { 0, 1 }; }

    // Seconds to a time at the given timescale, rounded to nearest. NaN gives the invalid time;
    // infinities and values beyond the 64-bit range clamp to the largest representable time.
    static MediaTime fromSeconds(double seconds, int32_t timescale = kDefaultTimescale);

    bool isValid() const { return m_valid; }
    int64_t value() const { return m_value; }
    int32_t timescale() const { return m_timescale; }
    // 0.0 for the invalid time.
    double seconds() const;

    // The same instant at another timescale, rounded to nearest and clamped.
    MediaTime convertScale(int32_t timescale) const;

    // Arithmetic on valid times; an invalid operand gives the invalid time. Results use the
    // larger timescale of the two and saturate instead of overflowing.
    MediaTime operator+(const MediaTime& other) const;
    MediaTime operator-(const MediaTime& other) const;
    MediaTime& operator+=(const MediaTime& other) { return *this = *this + other; }
    MediaTime& operator-=(const MediaTime& other) { return *this = *this - other; }
    // Scales by a factor, e.g. a sample period times a sample count. NaN gives invalid.
    MediaTime multipliedBy(double factor) const;

    // Exact comparison of the rational values; the invalid time orders before every valid one
    // and equals only itself.
    std::strong_ordering operator<=>(const MediaTime& other) const;
    bool operator==(const MediaTime& other) const { return (*this <=> other) == 0; }

    std::string description() const;

private:
    int64_t m_value = 0;
    int32_t m_timescale = 0;
    bool m_valid = false;
};

} // namespace qv::platform

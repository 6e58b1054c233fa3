/*
 * Tests the rational time type, a value over a timescale, and the clock that produces it. The
 * cases concentrate on the edges: sums across timescales, invalid times, doubles that do not fit,
 * and results beyond 64 bits. Together they fix one policy, that a time which cannot be computed
 * is invalid and one that is too large stops at the limit.
 */
#include "platform/core/MediaTime.h"
#include "platform/core/HostClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qv::platform::HostClock;
using qv::platform::MediaTime;

TEST(MediaTime, ArithmeticAcrossTimescales)
{
    MediaTime a(1, 30); // 1/30 s
    MediaTime b(1, 48000); // one sample period
    // The sum takes the finer scale: 1/30 s is 1600/48000, and one more sample makes 1601.
    MediaTime sum = a + b;
    EXPECT_EQ(sum.timescale(), 48000);
    EXPECT_EQ(sum.value(), 1601);
    EXPECT_EQ(a - a, MediaTime::zero());
    EXPECT_EQ(MediaTime(1, 2), MediaTime(500, 1000));
    // 1/3 lies between 333/1000 and 334/1000, so the comparison must not round either side to the
    // other's scale first.
    EXPECT_LT(MediaTime(1, 3), MediaTime(334, 1000));
    EXPECT_GT(MediaTime(1, 3), MediaTime(333, 1000));
}

TEST(MediaTime, InvalidPropagatesAndOrdersFirst)
{
    MediaTime invalid;
    EXPECT_FALSE(invalid.isValid());
    EXPECT_FALSE((invalid + MediaTime(1, 1)).isValid());
    EXPECT_FALSE((MediaTime(1, 1) - invalid).isValid());
    EXPECT_LT(invalid, MediaTime(-1000, 1));
    EXPECT_EQ(invalid, MediaTime::invalid());
    EXPECT_FALSE(MediaTime(5, 0).isValid());
    // An invalid time reads as 0 seconds, the same as a true zero, so callers have to ask
    // isValid() to tell them apart.
    EXPECT_EQ(invalid.seconds(), 0.0);
}

TEST(MediaTime, ConversionsFromDoublesNeverOverflow)
{
    struct Case {
        double seconds;
        bool valid;
        int64_t value;
    };
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // Values are in nanoseconds, so 1.5 s becomes 1,500,000,000. Infinity is clamped like any
    // number that is too large; only NaN gives an invalid time.
    const Case cases[] = {
        { 1.5, true, 1'500'000'000 },
        { -0.25, true, -250'000'000 },
        { std::nan(""), false, 0 },
        { std::numeric_limits<double>::infinity(), true, max },
        { -std::numeric_limits<double>::infinity(), true, min },
        { 1e300, true, max },
        { -1e300, true, min },
    };
    for (const auto& c : cases) {
        MediaTime t = MediaTime::fromSeconds(c.seconds);
        EXPECT_EQ(t.isValid(), c.valid) << c.seconds;
        if (c.valid) {
            EXPECT_EQ(t.value(), c.value) << c.seconds;
        }
    }
    EXPECT_FALSE(MediaTime(1, 1).multipliedBy(std::nan("")).isValid());
    EXPECT_EQ(MediaTime(max, 1).multipliedBy(4.0).value(), max);
}

TEST(MediaTime, SaturatesInsteadOfWrapping)
{
    const int64_t max = std::numeric_limits<int64_t>::max();
    EXPECT_EQ((MediaTime(max, 1) + MediaTime(1, 1)).value(), max);
    EXPECT_EQ(MediaTime(max, 1).convertScale(1000).value(), max);
    // Rescaling rounds to the nearest unit: 333.33 goes down to 333 and 666.67 goes up to 667.
    EXPECT_EQ(MediaTime(1, 3).convertScale(1000).value(), 333);
    EXPECT_EQ(MediaTime(2, 3).convertScale(1000).value(), 667);
}

TEST(HostClock, IsMonotonic)
{
    MediaTime a = HostClock::now();
    MediaTime b = HostClock::now();
    // Equal is allowed, since two readings may fall on the same tick.
    EXPECT_LE(a, b);
    EXPECT_TRUE(a.isValid());
}

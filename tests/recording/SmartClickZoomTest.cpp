/*
 * Feeds made-up pointer samples and click times to the zoom decision and checks whether a click is
 * accepted, with what confidence and for how long; the speed average and the limits on kept
 * samples are checked apart. Samples go in first, then an earlier accepted click where a case
 * needs one, and then the decision is asked for.
 */
#include "recording/SmartClickZoom.h"

#include <gtest/gtest.h>

using namespace qv;
using Sample = SmartClickZoom::Sample;

namespace {

// The pointer resting at `p` from `from` to `to`, 30 samples a second.
void rest(SmartClickZoom& z, platform::Point p, double from, double to)
{
    // Adding 1/30 again and again gathers rounding error; the small slack keeps the sample at `to`
    // from being lost to it.
    for (double t = from; t <= to + 1e-9; t += 1.0 / 30)
        z.addSample(t, p);
}

} // namespace

TEST(SmartClickZoom, DecidesByStillnessSpeedAndSpacing)
{
    const platform::Point spot { 0.5, 0.5 };
    {
        SCOPED_TRACE("first click, pointer resting after it: score 6");
        SmartClickZoom z;
        rest(z, spot, 9.5, 10.4);
        const auto d = z.decide(10, spot, 0.5);
        EXPECT_TRUE(d.accept);
        EXPECT_DOUBLE_EQ(d.confidence, 1.0);
        EXPECT_NEAR(d.duration, 0.9, 1e-9); // 0.5 + 0.25 (stability) + 0.1 (slow) + 0.05 (far)
    }
    {
        SCOPED_TRACE("no post-click sample: stability 0.6");
        SmartClickZoom z;
        // The last sample falls before the click at 10, so there is nothing after it to judge
        // stillness by. The stability share drops from 0.25 to 0.075, for 0.725 in all against 0.9
        // above.
        rest(z, spot, 9.5, 9.99);
        const auto d = z.decide(10, spot, 0.5);
        EXPECT_TRUE(d.accept);
        EXPECT_NEAR(d.duration, 0.5 + 0.075 + 0.1 + 0.05, 1e-9);
    }
    {
        SCOPED_TRACE("0.2 s after an accepted click at the same spot: skipped");
        SmartClickZoom z;
        rest(z, spot, 9.5, 10.6);
        z.noteAccepted(10, spot);
        // The click is 0.02 away from the accepted one, so near counts as the same spot and the
        // positions need not be equal.
        EXPECT_FALSE(z.decide(10.2, { 0.52, 0.5 }, 0.5).accept);
    }
    {
        SCOPED_TRACE("0.6 s after an accepted click at the same spot, resting: score 2");
        SmartClickZoom z;
        rest(z, spot, 9.5, 11);
        z.noteAccepted(10, spot);
        const auto d = z.decide(10.6, spot, 0.5);
        EXPECT_TRUE(d.accept);
        EXPECT_NEAR(d.confidence, 4.0 / 6, 1e-9);
    }
    {
        SCOPED_TRACE("a click in a fast sweep: score -1");
        SmartClickZoom z;
        // Steps of 0.1 every 1/30 s make 3 units a second. The click at 9.8 falls on sample 9,
        // where x is 0.9, with the sweep going on to 10.2.
        for (int i = 0; i <= 21; ++i) // 3 units a second, left to right
            z.addSample(9.5 + i / 30.0, { i * 0.1, 0.5 });
        const auto d = z.decide(9.8, { 0.9, 0.5 }, 0.5);
        EXPECT_FALSE(d.accept);
    }
}

TEST(SmartClickZoom, AveragesSpeedOverNeighbouringSamples)
{
    // A distance of 0.5 in 0.5 s gives 1.0. The pair 0.00005 s apart is left out, or it would give
    // 10000. In the last case just the pair from 0.5 to 1.5 counts: 0.5 in 1 s.
    struct Case {
        std::vector<Sample> samples;
        double speed;
    } cases[] = {
        { {}, 0 },
        { { { 0, { 0, 0 } } }, 0 },
        { { { 0, { 0, 0 } }, { 0.5, { 0.3, 0.4 } } }, 1.0 },
        { { { 0, { 0, 0 } }, { 0.00005, { 0.3, 0.4 } } }, 0 },
        // A pair out of order adds nothing.
        { { { 1, { 0, 0 } }, { 0.5, { 0.3, 0.4 } }, { 1.5, { 0.6, 0.8 } } }, 0.5 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SmartClickZoom::averageCursorSpeed(c.samples), c.speed, 1e-9);
}

TEST(SmartClickZoom, KeepsEightSecondsOrTheCap)
{
    SmartClickZoom z;
    z.addSample(0, { 0, 0 });
    z.addSample(8.5, { 0, 0 });
    ASSERT_EQ(z.samples().size(), 1u);

    // All samples share one time, so none is dropped for its age and the cap alone is at work. Two
    // more than the cap are added, so the oldest two, 0 and 1, go and 2 is at the front.
    SmartClickZoom same;
    for (size_t i = 0; i < SmartClickZoom::kMaxSamples + 1; ++i)
        same.addSample(1.0, { double(i), 0 });
    same.addSample(1.0, { -1, 0 });
    ASSERT_EQ(same.samples().size(), SmartClickZoom::kMaxSamples);
    EXPECT_EQ(same.samples().front().positionTL.x, 2.0);
    EXPECT_EQ(same.samples().back().positionTL.x, -1.0);

    same.reset();
    EXPECT_TRUE(same.samples().empty());
}

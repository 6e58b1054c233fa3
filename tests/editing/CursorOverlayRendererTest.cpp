/*
 * Exercises a renderer that turns recorded cursor samples and clicks into the cursor's state at a
 * given time. Samples and clicks are first merged into one path in time order; from it come the
 * raw position by interpolation, a smoothed position, the velocity and, from that, the blur, while
 * the click times alone drive the scale pulse. The helpers build small paths whose results can be
 * worked out by hand, and seeded random recordings for comparing whole runs. Expected numbers are
 * written out from the formulas, so a change to a constant or an easing curve in the renderer
 * shows up here.
 */
#include "editing/CursorOverlayRenderer.h"

#include "services/PerformanceProfiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

using namespace qv;
using platform::Point;

namespace {

CursorOverlaySettings withSmoothing(double smoothing)
{
    CursorOverlaySettings settings;
    settings.smoothing = smoothing;
    return settings;
}

// With smoothing at 0 the state follows the interpolated raw path, so expected positions and
// velocities follow directly from the samples.
CursorOverlaySettings unsmoothed()
{
    return withSmoothing(0);
}

void expectNear(Point actual, Point expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Keeps y at 0.5, so that a case depends on time and x alone and stays inside the picture
// vertically.
std::vector<CursorPosition> samplesAlongX(std::vector<std::pair<double, double>> timesAndXs)
{
    std::vector<CursorPosition> samples;
    for (auto [t, x] : timesAndXs)
        samples.push_back(CursorPosition(t, { x, 0.5 }));
    return samples;
}

// Opens the protected steps for the tests, and counts how often the smoothed path is made.
class ProbeRenderer : public CursorOverlayRenderer {
public:
    using CursorOverlayRenderer::CursorOverlayRenderer;
    using CursorOverlayRenderer::sampleHalfLife;
    // Mutable because the overridden step is const yet has to count its runs.
    mutable int smoothingRuns = 0;

protected:
    // Counts the run and hands over to the base class, so a probe yields the same path as a plain
    // renderer.
    std::vector<CursorPosition> applySmoothingToPositions(
        std::span<const CursorPosition> samples) const override
    {
        ++smoothingRuns;
        return CursorOverlayRenderer::applySmoothingToPositions(samples);
    }
};

// An hour-like path in miniature: random moves and rests, clicks on the path.
struct RandomRecording {
    std::vector<CursorPosition> samples;
    std::vector<CursorClick> clicks;
    explicit RandomRecording(unsigned seed, int sampleCount = 3000, int clickCount = 40)
    {
        // The fixed seed makes a test see the same recording on every run with a given standard
        // library, so a failure can be repeated.
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> unit(0, 1);
        double x = 0.5, y = 0.5;
        for (int i = 0; i < sampleCount; ++i) {
            // About three samples in ten move, by at most 0.1 along an axis; the others repeat the
            // last position and form the rests. Clamping keeps the path inside the picture.
            if (unit(random) < 0.3) {
                x = std::clamp(x + (unit(random) - 0.5) * 0.2, 0.0, 1.0);
                y = std::clamp(y + (unit(random) - 0.5) * 0.2, 0.0, 1.0);
            }
            // Thirty samples a second: the default 3000 run from 0 to just under 100 s.
            samples.push_back(CursorPosition(i / 30.0, { x, y }));
        }
        for (int i = 0; i < clickCount; ++i) {
            // Clicks are drawn at random indexes, so they are not in time order, and two may
            // belong to the same sample.
            const auto& at = samples[static_cast<std::size_t>(unit(random) * (sampleCount - 1))];
            // The click takes its sample's position and comes less than 1/60 s after it, which is
            // under half the 1/30 s spacing, so it stays nearer to that sample than to the next.
            clicks.push_back(CursorClick(at.timestamp + unit(random) / 60, at.position,
                i % 2 ? ClickType::leftClick : ClickType::doubleClick));
        }
    }
};

} // namespace

TEST(CursorOverlayRenderer, StatesFromSamplesAndClicks)
{
    const CursorOverlayRenderer empty(CursorOverlaySettings(), {}, {});
    for (double t : { -1.0, 0.0, 5.0 })
        EXPECT_EQ(empty.cursorState(t), CursorState::hidden());

    // A click alone becomes the path.
    CursorOverlaySettings settings;
    const std::vector<CursorClick> click { CursorClick(2, { 0.4, 0.6 }, ClickType::leftClick) };
    const CursorOverlayRenderer clickOnly(settings, {}, click);
    for (double t : { 0.0, 2.0, 9.0 }) {
        const CursorState state = clickOnly.cursorState(t);
        EXPECT_EQ(state.position, (Point { 0.4, 0.6 }));
        EXPECT_TRUE(state.isVisible);
        EXPECT_EQ(state.velocity, (Point { 0, 0 }));
    }
    // 0.15 s after the click is 30% of the 0.5 s pulse, its deepest point, where a quarter of the
    // configured scale is taken away.
    EXPECT_DOUBLE_EQ(clickOnly.cursorState(2.15).scale, 0.75 * settings.scale);

    const std::vector<CursorPosition> one { CursorPosition(1, { 0.2, 0.3 }) };
    const CursorOverlayRenderer single(settings, one, {});
    // The whole state is compared: one sample holds before, at and after its own time, with no
    // velocity and no blur.
    for (double t : { 0.0, 1.0, 3.0 })
        EXPECT_EQ(
            single.cursorState(t), CursorState({ 0.2, 0.3 }, settings.scale, true, { 0, 0 }, 0));

    // A quarter of the way from 0.2 to 0.6 is 0.2 + 0.25 * 0.4 = 0.3. Outside the recorded time
    // the nearest end sample is held.
    const CursorOverlayRenderer line(unsmoothed(), samplesAlongX({ { 0, 0.2 }, { 1, 0.6 } }), {});
    expectNear(line.cursorState(0.25).position, { 0.3, 0.5 });
    expectNear(line.cursorState(-5).position, { 0.2, 0.5 });
    expectNear(line.cursorState(7).position, { 0.6, 0.5 });
    const CursorOverlayRenderer close(
        unsmoothed(), samplesAlongX({ { 0, 0.2 }, { 0.00005, 0.6 }, { 1, 0.9 } }), {});
    // The first two samples are 50 µs apart, too close to interpolate between, so the earlier one
    // is held. Interpolating would give 0.2 + 0.6 * 0.4 = 0.44 here.
    expectNear(close.rawPosition(0.00003), { 0.2, 0.5 });

    // Visibility: the picture's bounds are included.
    struct Visible {
        Point position;
        bool visible;
    };
    for (const Visible& v : { Visible { { 1, 0 }, true }, Visible { { 1.0001, 0.5 }, false },
             Visible { { -0.01, 0.5 }, false } }) {
        const CursorOverlayRenderer at(settings, std::vector { CursorPosition(0, v.position) }, {});
        EXPECT_EQ(at.cursorState(0).isVisible, v.visible);
    }
}

TEST(CursorOverlayRenderer, VelocityAndMotionBlur)
{
    const auto sweep = samplesAlongX({ { 0, 0 }, { 1, 1 } });
    const CursorOverlayRenderer renderer(unsmoothed(), sweep, {});
    // x rises by one unit per second, so the difference across this time gives 1. At the end of
    // the path the later position stays at 1 while the earlier one still lags, which leaves half
    // the difference over the same interval.
    expectNear(renderer.cursorState(0.5).velocity, { 1, 0 }, 1e-9);
    // Near the ends one position of the difference is held; further out both are.
    expectNear(renderer.calculateVelocity(1), { 0.5, 0 }, 1e-9);
    expectNear(renderer.calculateVelocity(3), { 0, 0 });

    struct Case {
        bool enabled;
        double threshold, speed, amount;
    };
    // The amount is 0.25 times the square of (speed - threshold) / (2 * threshold), limited to
    // 0.25. It is 0 up to the threshold and full from three times the threshold, 1.47 for 0.49. A
    // threshold of 0 would divide by zero in that formula; any motion then counts as full blur.
    const Case cases[] = {
        { true, 0.49, 1, (0.51 / 0.98) * (0.51 / 0.98) * 0.25 }, // about 0.0677
        { true, 0.49, 0.49, 0 },
        { true, 0.49, 1.47, 0.25 },
        { true, 0.49, 30, 0.25 },
        { true, 2, 1, 0 },
        { false, 0.49, 1, 0 },
        { true, 0, 0.001, 0.25 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << " at " << c.speed);
        CursorOverlaySettings settings = unsmoothed();
        settings.motionBlurEnabled = c.enabled;
        settings.motionBlurThreshold = c.threshold;
        const CursorOverlayRenderer r(settings, sweep, {});
        EXPECT_NEAR(r.calculateMotionBlurAmount({ c.speed, 0 }), c.amount, 1e-12);
    }
    // The default threshold and a speed of 1 lead to the first case's amount, this time through
    // the complete state.
    EXPECT_NEAR(renderer.cursorState(0.5).motionBlurAmount, 0.0677, 1e-4);
}

TEST(CursorOverlayRenderer, ClickPulse)
{
    // Fixed depth and length whatever clickScale and clickDuration say.
    for (auto [clickScale, clickDuration] : { std::pair { 1.3, 0.15 }, std::pair { 2.0, 0.5 } }) {
        CursorOverlaySettings settings(true, 1, 0.5, clickScale, clickDuration);
        const CursorOverlayRenderer renderer(settings, samplesAlongX({ { 0, 0.5 }, { 9, 0.5 } }),
            std::vector { CursorClick(2, { 0.5, 0.5 }, ClickType::leftClick) });
        struct Case {
            double time, scale;
        };
        // At 2.075 the pulse is halfway through its first 30%: 0.5 * (2 - 0.5) = 0.75, so the
        // scale is 1 - 0.25 * 0.75 = 0.8125. At 2.325 it is halfway through the remaining 70%: 1 -
        // 0.5 * 0.5 = 0.75, the same scale again.
        for (const Case& c : { Case { 1.9, 1 }, Case { 2, 1 }, Case { 2.075, 0.8125 },
                 Case { 2.15, 0.75 }, Case { 2.325, 0.8125 }, Case { 2.5, 1 }, Case { 4, 1 } }) {
            SCOPED_TRACE(c.time);
            EXPECT_NEAR(renderer.cursorState(c.time).scale, c.scale, 1e-12);
        }
    }

    // The latest click at or before the time, found by bisection, is the one a scan finds.
    const RandomRecording recording(11, 600, 200);
    const CursorOverlayRenderer renderer(
        CursorOverlaySettings(), recording.samples, recording.clicks);
    std::vector<double> clickTimes;
    for (const CursorClick& click : recording.clicks)
        clickTimes.push_back(click.timestamp);
    std::sort(clickTimes.begin(), clickTimes.end());
    // The recording lasts 20 s, so the range also takes in times before the first click and after
    // the last pulse has ended.
    for (double t = -1; t < 21; t += 0.0037) {
        double expected = 1;
        // Walking backwards, the first click not after t is the latest one. The loop stops there
        // even if its pulse is over, and an earlier pulse still running is cut short by a newer
        // click.
        for (auto it = clickTimes.rbegin(); it != clickTimes.rend(); ++it) {
            if (*it <= t) {
                const double p = (t - *it) / 0.5;
                if (p > 0 && p < 1) {
                    // Both branches give 1 at p = 0.3, so the scale has no jump where the press
                    // turns into the release.
                    const double ease = p < 0.3 ? (p / 0.3) * (2 - p / 0.3)
                                                : 1 - ((p - 0.3) / 0.7) * ((p - 0.3) / 0.7);
                    expected = 1 - 0.25 * ease;
                }
                break;
            }
        }
        ASSERT_DOUBLE_EQ(renderer.clickAnimationScale(t), expected) << t;
    }
}

TEST(CursorOverlayRenderer, MergesClicksIntoTheSamplesOnePerMicrosecond)
{
    // A sample 0.4 µs after a click shares its key and gives way to the click's anchor; 0.6 µs
    // after, it has a key of its own.
    const CursorClick click(1.0, { 0.9, 0.9 }, ClickType::leftClick);
    const CursorOverlayRenderer merged(CursorOverlaySettings(),
        std::vector {
            CursorPosition(1.0000004, { 0.1, 0.1 }), CursorPosition(1.0000006, { 0.2, 0.2 }) },
        std::vector { click });
    ASSERT_EQ(merged.cursorPositions().size(), 2u);
    EXPECT_EQ(merged.cursorPositions()[0], CursorPosition(1.0, { 0.9, 0.9 }, click.id));
    // The key is rounded to whole microseconds, but the entry keeps its own unrounded time.
    EXPECT_EQ(merged.cursorPositions()[1].timestamp, 1.0000006);

    // Crafted records less than a microsecond apart, with identifiers that run against time:
    // the result is in time order, one entry per key, whatever the input order.
    std::vector<CursorPosition> crafted;
    std::vector<CursorClick> clicks;
    // Steps of 0.9 µs put 400 samples on at most 360 keys, so some must collide. Sample 5, at 4.5
    // µs, shares a key with sample 4 or sample 6, whichever way it rounds.
    for (int i = 0; i < 400; ++i) {
        std::array<std::uint8_t, 16> bytes {};
        // The first byte falls as time rises and wraps after 256; the second then keeps samples 0
        // and 256 apart.
        bytes[0] = static_cast<std::uint8_t>(255 - i % 256);
        bytes[1] = static_cast<std::uint8_t>(i / 256);
        crafted.push_back(CursorPosition(1 + i * 0.0000009, { i / 400.0, 0.5 }, Uuid(bytes)));
        if (i % 7 == 0)
            clicks.push_back(CursorClick(1 + i * 0.0000009 + 0.0000002, { 0.5, i / 400.0 },
                ClickType::rightClick, Uuid(bytes)));
    }
    std::mt19937 random(5);
    std::vector<std::int64_t> reference;
    for (int round = 0; round < 5; ++round) {
        std::shuffle(crafted.begin(), crafted.end(), random);
        std::shuffle(clicks.begin(), clicks.end(), random);
        const CursorOverlayRenderer r(CursorOverlaySettings(), crafted, clicks);
        std::vector<std::int64_t> keys;
        for (const CursorPosition& p : r.cursorPositions())
            keys.push_back(CursorOverlayRenderer::timestampKey(p.timestamp));
        // Looks for a neighbour pair whose first key is greater than or equal to the second.
        // Finding none proves both the order and that no key occurs twice.
        EXPECT_TRUE(
            std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()) == keys.end());
        // The first order sets the reference; the later rounds, shuffled further, must reproduce
        // it.
        if (round == 0)
            reference = keys;
        EXPECT_EQ(keys, reference);
    }

    // Non-finite times are left out; keys saturate.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const CursorOverlayRenderer odd(CursorOverlaySettings(),
        std::vector { CursorPosition(nan, { 0.1, 0.1 }), CursorPosition(inf, { 0.1, 0.1 }),
            CursorPosition(1, { 0.3, 0.3 }) },
        std::vector { CursorClick(-inf, { 0.1, 0.1 }, ClickType::leftClick) });
    ASSERT_EQ(odd.cursorPositions().size(), 1u);
    EXPECT_TRUE(odd.clickEvents().empty());
    EXPECT_EQ(odd.cursorState(5).position, (Point { 0.3, 0.3 }));
    // 1e13 s is 1e19 µs, beyond the 64-bit range of about 9.2e18, where a plain conversion from
    // double would be undefined.
    EXPECT_EQ(CursorOverlayRenderer::timestampKey(1e13), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(CursorOverlayRenderer::timestampKey(-1e13), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(CursorOverlayRenderer::timestampKey(nan), 0);
    // Keys round to the nearest microsecond, away from zero for this negative time too; truncation
    // would give 1000000.
    EXPECT_EQ(CursorOverlayRenderer::timestampKey(1.0000006), 1000001);
    EXPECT_EQ(CursorOverlayRenderer::timestampKey(-1.0000006), -1000001);
}

TEST(CursorOverlayRenderer, SmoothedPath)
{
    // Quick speed and smoothing 0.5: a half-life of 0.03 s.
    const CursorOverlayRenderer renderer(
        withSmoothing(0.5), samplesAlongX({ { 0, 0 }, { 0.1, 1 }, { 0.2, 1 } }), {});
    // The values are the mean of a forward and a backward exponential pass. Over 0.1 s the
    // remainder is 0.5^(0.1 / 0.03) = 0.09921. At time 0 the forward pass is at 0 and the backward
    // one at 0.09921, giving 0.04961; at 0.1 they are at 0.90079 and 1.
    EXPECT_NEAR(renderer.smoothedPosition(0).x, 0.04961, 1e-5);
    EXPECT_NEAR(renderer.smoothedPosition(0.1).x, 0.95039, 1e-5);
    EXPECT_NEAR(renderer.smoothedPosition(0.2).x, 0.99508, 1e-5);
    EXPECT_EQ(renderer.cursorState(0.1).position, renderer.smoothedPosition(0.1));

    // Samples 0.5 ms apart are filtered as if 1 ms apart.
    const CursorOverlayRenderer dense(
        withSmoothing(0.5), samplesAlongX({ { 0, 0 }, { 0.0005, 1 } }), {});
    // The step uses 0.001 s although the samples are 0.0005 s apart. The forward pass starts at 0,
    // and the backward one moves from 1 towards 0 by alpha.
    const double alpha = 1 - std::pow(0.5, 0.001 / 0.03);
    EXPECT_NEAR(dense.smoothedPosition(0).x, (0 + (1 + (0 - 1) * alpha)) / 2, 1e-12);

    // Half-lives tighten before a click: 0.05 s ahead 0.022 s, 0.1 s ahead the base, the
    // nearest of several clicks ahead counts.
    const ProbeRenderer probe(withSmoothing(0.5), {},
        std::vector { CursorClick(1, { 0.5, 0.5 }, ClickType::leftClick),
            CursorClick(1.06, { 0.5, 0.5 }, ClickType::leftClick) },
        PerformanceProfiler::shared());
    // The half-life moves from 0.03 towards 0.01 s with a weight of 0.8 * (1 - distance / 0.1). At
    // 0.05 s ahead the weight is 0.4, so 0.03 - 0.02 * 0.4 = 0.022.
    EXPECT_NEAR(probe.sampleHalfLife(0.95), 0.022, 1e-12);
    EXPECT_NEAR(probe.sampleHalfLife(0.9), 0.03, 1e-12);
    EXPECT_NEAR(probe.sampleHalfLife(0.9999), 0.014016, 1e-9);
    // The click at 1 has passed, so the one at 1.06 counts, 0.02 s ahead. One factor 0.8 is the
    // closeness, 1 - 0.02 / 0.1, the other the largest weight.
    EXPECT_NEAR(probe.sampleHalfLife(1.04), 0.03 * (1 - 0.8 * 0.8) + 0.01 * 0.8 * 0.8, 1e-12);
    EXPECT_NEAR(probe.sampleHalfLife(1.5), 0.03, 1e-12);

    // Smoothing 0: states follow the raw path and the smoothed one is never made.
    const RandomRecording recording(2);
    const ProbeRenderer raw(
        unsmoothed(), recording.samples, recording.clicks, PerformanceProfiler::shared());
    for (double t = 0; t < 20; t += 0.1)
        EXPECT_EQ(raw.cursorState(t).position, raw.rawPosition(t));
    EXPECT_EQ(raw.smoothingRuns, 0);
    const ProbeRenderer smooth(
        withSmoothing(0.5), recording.samples, recording.clicks, PerformanceProfiler::shared());
    for (double t = 0; t < 20; t += 0.1)
        smooth.cursorState(t);
    // The many queries share one run. A virtual call from the base constructor would not reach the
    // probe's override, so the counted run happens after construction, on demand.
    EXPECT_EQ(smooth.smoothingRuns, 1);
}

TEST(CursorOverlayRenderer, SmoothedPathPassesThroughEveryClick)
{
    const RandomRecording recording(9);
    const CursorOverlayRenderer renderer(withSmoothing(1), recording.samples, recording.clicks);
    for (const CursorClick& click : recording.clicks) {
        // Clicks that share a microsecond leave the latest one's anchor.
        const auto& anchors = renderer.cursorPositions();
        // The search goes by identifier, because the anchor of a click carries the click's own; a
        // click that lost its key to another is not found and is skipped.
        const auto anchor = std::find_if(anchors.begin(), anchors.end(),
            [&](const CursorPosition& p) { return p.id == click.id; });
        if (anchor == anchors.end())
            continue;
        EXPECT_EQ(renderer.smoothedPosition(click.timestamp), click.position);
    }

    // A stretch between two clicks does not depend on the samples outside it.
    const std::vector<CursorClick> bounds { CursorClick(1, { 0.5, 0.5 }, ClickType::leftClick),
        CursorClick(2, { 0.6, 0.6 }, ClickType::leftClick) };
    // Both paths agree from 1 to 2 s and differ elsewhere. The clicks at exactly 1 and 2 s replace
    // the samples there and pin the path, so smoothing cannot carry a difference across them.
    std::vector<CursorPosition> inside, changedOutside;
    for (int i = 0; i <= 90; ++i) {
        const double t = i / 30.0;
        const Point p { 0.5 + 0.1 * std::sin(t * 7), 0.5 + 0.1 * std::cos(t * 5) };
        inside.push_back(CursorPosition(t, p));
        changedOutside.push_back(CursorPosition(t, t < 1 || t > 2 ? Point { 0.9, 0.1 } : p));
    }
    const CursorOverlayRenderer a(withSmoothing(1), inside, bounds);
    const CursorOverlayRenderer b(withSmoothing(1), changedOutside, bounds);
    for (double t = 1; t <= 2; t += 0.01)
        ASSERT_EQ(a.smoothedPosition(t), b.smoothedPosition(t)) << t;
}

TEST(CursorOverlayRenderer, ShuffledInputGivesBitIdenticalStates)
{
    RandomRecording recording(4);
    // Duplicates in time, as a hand-edited file might have.
    recording.samples.push_back(CursorPosition(recording.samples[100].timestamp, { 0.9, 0.9 }));
    // This click shares its time with an existing one but not its position or type, so the choice
    // between them must not depend on input order.
    recording.clicks.push_back(
        CursorClick(recording.clicks[3].timestamp, { 0.1, 0.9 }, ClickType::rightClick));
    // Built before the shuffle, which reorders the same vectors in place.
    const CursorOverlayRenderer ordered(
        CursorOverlaySettings(), recording.samples, recording.clicks);
    std::mt19937 random(8);
    std::shuffle(recording.samples.begin(), recording.samples.end(), random);
    std::shuffle(recording.clicks.begin(), recording.clicks.end(), random);
    const CursorOverlayRenderer shuffled(
        CursorOverlaySettings(), recording.samples, recording.clicks);
    // Covers both ends of the 100 s recording. The states are compared without a tolerance, so
    // even a different order of floating-point operations could fail.
    for (double t = -0.5; t < 101; t += 1 / 60.0)
        ASSERT_EQ(ordered.cursorState(t), shuffled.cursorState(t)) << t;
}

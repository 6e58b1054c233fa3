/*
 * Drives the attention analysis both as a whole and step by step. Whole runs go through analyze(),
 * which turns clicks, cursor samples and recorded zoom events into moments, groups the moments
 * into clusters and derives zoom segments from those. Other tests build moments or clusters by
 * hand and call the attention:: steps directly, so that one rule can be pinned without the rest
 * interfering. Many cases sit exactly on a threshold, so a changed constant or comparison shows up
 * as a failing row. Times are in seconds and positions normally run from 0 to 1.
 */
#include "metadata/AttentionAnalyzer.h"
#include "metadata/AttentionSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;
using platform::Point;

namespace {

const AttentionAnalyzerOptions& balanced()
{
    return AttentionAnalyzerOptions::balanced();
}

CursorPosition sample(double t, double x, double y)
{
    return CursorPosition(t, { x, y });
}

CursorClick click(double t, double x, double y, ClickType type = ClickType::leftClick)
{
    return CursorClick(t, { x, y }, type);
}

// The y given here is the recorded one, which the analyzer mirrors: 0.2 comes out as a focus of
// 0.8. The zoom level is fixed at 2.0, and no expectation here reads it back.
ZoomEvent zoomEvent(double t, double x, double y, double duration = 1.0)
{
    return ZoomEvent(t, { x, y }, 2.0, duration);
}

ZoomSegment manualSegment(double start, double end, ZoomSegmentMode mode = ZoomSegmentMode::manual)
{
    ZoomSegment segment(start, end);
    segment.mode = mode;
    return segment;
}

// The support range starts and ends at t, so the moment covers a single instant until a caller
// widens it, as cluster() does with supportEnd.
AttentionMoment moment(double t, Point focus, double confidence = 1.0,
    AttentionKind kind = AttentionKind::click, std::vector<std::string> reasons = { "click" })
{
    return { t, focus, kind, confidence, 1.0, t, t, true, std::move(reasons) };
}

// Goes through attention::makeCluster rather than filling the fields by hand, so the derived ones
// follow the same rules as in a real run. With a single moment inside, the cluster takes its focus
// and confidence straight from the arguments.
AttentionCluster cluster(double start, double end, Point focus, double confidence = 1.0)
{
    auto m = moment(start, focus, confidence);
    m.supportEnd = end;
    return attention::makeCluster({ m });
}

// Samples every 1/30 s from `from` to `to` moving linearly between two points.
std::vector<CursorPosition> path(double from, double to, Point a, Point b)
{
    std::vector<CursorPosition> samples;
    // Rounding instead of truncating keeps a product that lands just under a whole number from
    // losing a step. Both ends are included, so a two-second path has 60 steps and 61 samples.
    const int steps = static_cast<int>(std::lround((to - from) * 30));
    for (int i = 0; i <= steps; ++i) {
        // When the range is too short for one step, the loop still runs once; the fraction is then
        // set to 0 instead of dividing zero by zero, and the one sample lies at the start.
        double f = steps ? static_cast<double>(i) / steps : 0;
        samples.push_back(
            sample(from + (to - from) * f, a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f));
    }
    return samples;
}

// Runs the complete analysis without passing options, so the defaults apply, which AttentionModel
// checks to be the balanced ones. Samples and events may be left out, which isolates what the
// clicks alone produce.
AttentionAnalyzerResult analyze(double duration, std::vector<CursorClick> clicks,
    std::vector<CursorPosition> samples = {}, std::vector<ZoomEvent> events = {})
{
    AttentionAnalyzerInput input;
    input.duration = duration;
    input.cursorClicks = std::move(clicks);
    input.cursorPositions = std::move(samples);
    input.zoomEvents = std::move(events);
    return AttentionAnalyzer().analyze(input);
}

} // namespace

TEST(AttentionModel, RawValuesAndOptions)
{
    // Raw values and display names are separate vocabularies. "legacy zoom" is what a reader sees
    // as the reason, yet it is refused as a raw value, and matching is case-sensitive, so
    // "Balanced" is refused too.
    EXPECT_EQ(attentionKindFromRawValue("legacyZoomEvent"), AttentionKind::legacyZoomEvent);
    EXPECT_EQ(attentionKindFromRawValue("legacy zoom"), std::nullopt);
    EXPECT_EQ(displayName(AttentionKind::textFieldClick), "text field click");
    EXPECT_EQ(rawValue(AttentionKind::textSelection), "textSelection");
    EXPECT_EQ(autoZoomProfileFromRawValue("balanced"), AutoZoomProfile::balanced);
    EXPECT_EQ(autoZoomProfileFromRawValue("Balanced"), std::nullopt);

    EXPECT_EQ(AttentionAnalyzerOptions(), balanced());
    AttentionAnalyzerOptions cinematic;
    cinematic.profile = AutoZoomProfile::cinematic;
    EXPECT_NE(cinematic, balanced());

    AttentionAnalyzerInput input;
    input.duration = 20;
    input.cursorClicks = { click(2, 0.3, 0.3, ClickType::rightClick), click(9, 0.7, 0.7) };
    AttentionAnalyzer analyzer;
    // Changing only the profile must leave the moments and clusters untouched. Of the segments,
    // just the start and the reason are compared, so this test does not bind their other fields to
    // be equal between the two profiles.
    auto a = analyzer.analyze(input, balanced());
    auto b = analyzer.analyze(input, cinematic);
    ASSERT_EQ(a.zoomSegments.size(), 2u);
    EXPECT_EQ(a.moments, b.moments);
    EXPECT_EQ(a.clusters, b.clusters);
    for (std::size_t i = 0; i < a.zoomSegments.size(); ++i) {
        EXPECT_EQ(a.zoomSegments[i].startTime, b.zoomSegments[i].startTime);
        EXPECT_EQ(a.zoomSegments[i].autoReason, b.zoomSegments[i].autoReason);
    }
}

TEST(AttentionMoments, NothingWithoutAClickOrZoomEvent)
{
    // A long rest of the cursor alone never gives a zoom, nor does a recording without length.
    auto rest = path(0, 5, { 0.5, 0.5 }, { 0.5, 0.5 });
    auto r = analyze(10, {}, rest);
    EXPECT_TRUE(r.moments.empty() && r.clusters.empty() && r.zoomSegments.empty());
    // The click is valid, so only the duration can empty the result. NaN needs its own case
    // because every ordered comparison with it is false, and a plain "not above zero" test written
    // as d <= 0 would let it through.
    for (double d : { 0.0, -1.0, std::nan("") }) {
        auto none = analyze(d, { click(1, 0.5, 0.5) });
        EXPECT_TRUE(none.moments.empty() && none.zoomSegments.empty()) << d;
    }
}

TEST(AttentionMoments, NormalisationDropsNonFiniteAndClamps)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Finite values are clamped: time 12 becomes the duration, 10, and (1.4, -0.2) becomes (1, 0).
    // Non-finite ones drop the whole entry, so the click at infinite time is discarded rather than
    // moved to the end. The surviving moment is recognised by its right-click kind.
    auto r = analyze(10,
        { click(12, 1.4, -0.2, ClickType::rightClick), click(3, nan, 0.5), click(inf, 0.5, 0.5),
            click(4, 0.5, inf) },
        {}, { zoomEvent(nan, 0.5, 0.5) });
    ASSERT_EQ(r.moments.size(), 1u);
    EXPECT_EQ(r.moments[0].timestamp, 10.0);
    EXPECT_EQ(r.moments[0].focus, (Point { 1.0, 0.0 }));
    EXPECT_EQ(r.moments[0].kind, AttentionKind::rightClick);
}

// Right and double clicks keep their kind whatever the pointer does. A left click is judged by the
// samples later than 0.1 s and up to 2.0 s after it, and with fewer than three of them it counts
// as a text field click. That is why "two samples in window" expects textFieldClick although the
// pointer travels 0.4 down.
TEST(AttentionMoments, ClickClassificationByWhatThePointerDidNext)
{
    const Point p { 0.4, 0.4 };
    struct Case {
        const char* name;
        ClickType type;
        std::vector<CursorPosition> samples;
        AttentionKind expected;
    };
    auto at = [](std::initializer_list<std::tuple<double, double, double>> list) {
        std::vector<CursorPosition> s;
        for (auto [t, x, y] : list)
            s.push_back(sample(t, x, y));
        return s;
    };
    const double c = 5.0; // click time
    Case cases[] = {
        { "right click", ClickType::rightClick, {}, AttentionKind::rightClick },
        { "double click", ClickType::doubleClick, path(c, c + 2, p, { 0.4, 0.9 }),
            AttentionKind::doubleClick },
        { "no samples", ClickType::leftClick, {}, AttentionKind::textFieldClick },
        { "two samples in window", ClickType::leftClick,
            at({ { c, 0.4, 0.4 }, { c + 0.5, 0.4, 0.6 }, { c + 1.0, 0.4, 0.8 } }),
            AttentionKind::textFieldClick },
        // Samples at exactly click + 0.1 s are not in the window; exactly + 2.0 s is.
        { "window starts after 0.1 s", ClickType::leftClick,
            at({ { c, 0.4, 0.4 }, { c + 0.1, 0.4, 0.5 }, { c + 1.0, 0.4, 0.6 },
                { c + 1.5, 0.4, 0.7 } }),
            AttentionKind::textFieldClick },
        { "window ends at 2.0 s inclusive", ClickType::leftClick,
            at({ { c, 0.4, 0.4 }, { c + 1.0, 0.4, 0.45 }, { c + 1.5, 0.4, 0.48 },
                { c + 2.0, 0.4, 0.5 } }),
            AttentionKind::dropdownOpen },
        { "a sample after 2.0 s does not count", ClickType::leftClick,
            at({ { c, 0.4, 0.4 }, { c + 1.0, 0.4, 0.45 }, { c + 1.5, 0.4, 0.48 },
                { c + 2.01, 0.4, 0.5 } }),
            AttentionKind::textFieldClick },
        { "stays within 0.02", ClickType::leftClick, path(c, c + 2, p, { 0.41, 0.41 }),
            AttentionKind::textFieldClick },
        { "moves 0.1 straight down", ClickType::leftClick, path(c, c + 2, p, { 0.4, 0.5 }),
            AttentionKind::dropdownOpen },
        { "moves 0.1 straight right", ClickType::leftClick, path(c, c + 2, p, { 0.5, 0.4 }),
            AttentionKind::textSelection },
        { "moves diagonally", ClickType::leftClick, path(c, c + 2, p, { 0.5, 0.5 }),
            AttentionKind::click },
        { "moves up", ClickType::leftClick, path(c, c + 2, p, { 0.4, 0.3 }), AttentionKind::click },
    };
    for (auto& k : cases) {
        auto r = analyze(20, { click(c, p.x, p.y, k.type) }, k.samples);
        ASSERT_EQ(r.moments.size(), 1u) << k.name;
        EXPECT_EQ(r.moments[0].kind, k.expected) << k.name;
        // Only the first reason is checked, because a slow path can also count as a dwell, which
        // appends a reason of its own after the click's.
        EXPECT_EQ(r.moments[0].reasons.front(), displayName(k.expected)) << k.name;
        EXPECT_EQ(r.moments[0].durationHint, k.expected == AttentionKind::textSelection ? 1.3 : 1.0)
            << k.name;
    }
}

TEST(AttentionMoments, ClickFocusFollowsTheInterpolatedCursor)
{
    // The click's own (0.9, 0.9) is ignored when samples exist: 1.5 s lies halfway between them,
    // giving (0.3, 0.4). A right click is used so that the later sample cannot change the kind.
    auto r = analyze(20, { click(1.5, 0.9, 0.9, ClickType::rightClick) },
        { sample(1.0, 0.2, 0.2), sample(2.0, 0.4, 0.6) });
    ASSERT_EQ(r.moments.size(), 1u);
    EXPECT_NEAR(r.moments[0].focus.x, 0.3, 1e-12);
    EXPECT_NEAR(r.moments[0].focus.y, 0.4, 1e-12);

    // Two samples share time 1. A query at 2 must start from the later of them, halfway from 0.3
    // to 0.5, hence 0.4. Queries outside the range take the nearest end without extrapolating, and
    // an empty list has no answer, in which case a click keeps its own position.
    std::vector<attention::NormalizedSample> samples { { 1, { 0.1, 0.1 } }, { 1, { 0.3, 0.3 } },
        { 3, { 0.5, 0.5 } } };
    EXPECT_EQ(attention::interpolatedCursorPosition(0.5, samples), (Point { 0.1, 0.1 }));
    EXPECT_EQ(attention::interpolatedCursorPosition(9, samples), (Point { 0.5, 0.5 }));
    auto between = attention::interpolatedCursorPosition(2, samples);
    ASSERT_TRUE(between);
    EXPECT_NEAR(between->x, 0.4, 1e-12);
    EXPECT_NEAR(between->y, 0.4, 1e-12);
    EXPECT_EQ(attention::interpolatedCursorPosition(2, {}), std::nullopt);
}

TEST(AttentionMoments, RecordedZoomEventsAreMirroredAndHinted)
{
    struct Case {
        double duration, expectedHint;
    } cases[] = { { 10, 3.0 }, { 0.1, 0.5 }, { 1.2, 1.2 } };
    // The hint is the event's duration held between 0.5 and 3.0, so 10 gives 3.0 and 0.1 gives
    // 0.5, while the confidence stays 1.6 for all three. The focus y is 1 - 0.2 = 0.8; click
    // positions are not mirrored like this.
    for (auto k : cases) {
        auto r = analyze(30, {}, {}, { zoomEvent(4, 0.3, 0.2, k.duration) });
        ASSERT_EQ(r.moments.size(), 1u);
        EXPECT_EQ(r.moments[0].kind, AttentionKind::legacyZoomEvent);
        EXPECT_EQ(r.moments[0].confidence, 1.6);
        EXPECT_EQ(r.moments[0].focus.x, 0.3);
        EXPECT_EQ(r.moments[0].focus.y, 0.8);
        EXPECT_EQ(r.moments[0].durationHint, k.expectedHint);
        EXPECT_EQ(r.moments[0].reasons, std::vector<std::string> { "legacy zoom" });
    }
}

TEST(AttentionMoments, DwellBoostsTheNearestMoment)
{
    // A left click at rest is a text-field click (1.35); a rest of the cursor around it from
    // 0 s lasting `rest` seconds boosts it by 0.25 + 0.35 * strength, within both bounds.
    struct Case {
        double rest;
        double expectedConfidence;
    } cases[] = { { 0.45, 1.6 }, { 2.6, 1.95 }, { 2.7, 1.35 }, { 0.3, 1.35 } };
    for (auto k : cases) {
        // The jump to 0.9 ends the rest at exactly k.rest. At most two samples fall in the window
        // after the click, too few to judge movement, so it stays a text field click. Strength
        // grows from 0 at 0.45 s to 1 at 2.6 s: 1.35 + 0.25 = 1.6 and 1.35 + 0.6 = 1.95.
        std::vector<CursorPosition> samples { sample(0, 0.5, 0.5), sample(k.rest, 0.5, 0.5),
            sample(k.rest + 0.5, 0.9, 0.9) };
        auto r = analyze(30, { click(0.2, 0.5, 0.5) }, samples);
        ASSERT_EQ(r.moments.size(), 1u);
        EXPECT_EQ(r.moments[0].kind, AttentionKind::textFieldClick);
        EXPECT_NEAR(r.moments[0].confidence, k.expectedConfidence, 1e-9) << k.rest;
        bool boosted = k.expectedConfidence > 1.35;
        EXPECT_EQ(r.moments[0].reasons.size(), boosted ? 2u : 1u) << k.rest;
        // A boost also widens the moment's support to the whole rest, here from 0 rather than from
        // the click at 0.2. Segment windows are built around that range, so a dwell can lengthen a
        // zoom.
        if (boosted) {
            EXPECT_EQ(r.moments[0].reasons.back(), "dwell");
            EXPECT_EQ(r.moments[0].supportStart, 0.0);
            EXPECT_EQ(r.moments[0].supportEnd, k.rest);
        }
    }

    // Steps of exactly 0.02 keep a run going; anything larger ends it.
    auto zigzag = [](double step) {
        std::vector<attention::NormalizedSample> s;
        // The 31 samples span one second, well inside the accepted length of a dwell, so only the
        // step size decides. Swinging between 0 and the step makes each distance exactly the value
        // passed in, free of rounding from a subtraction.
        for (int i = 0; i <= 30; ++i)
            s.push_back({ i / 30.0, { (i % 2) * step, 0.5 } });
        return s;
    };
    EXPECT_EQ(attention::detectDwellCandidates(zigzag(0.02), balanced()).size(), 1u);
    EXPECT_TRUE(attention::detectDwellCandidates(zigzag(0.021), balanced()).empty());
}

TEST(AttentionMoments, TwoDwellsAddUpButListDwellOnce)
{
    // Rests of 0.45 s and 0.5 s on either side of a right click.
    std::vector<CursorPosition> samples { sample(0, 0.5, 0.5), sample(0.45, 0.5, 0.5),
        sample(1.0, 0.52, 0.52), sample(1.5, 0.52, 0.52), sample(2.0, 0.9, 0.9) };
    auto r = analyze(30, { click(0.7, 0.5, 0.5, ClickType::rightClick) }, samples);
    ASSERT_EQ(r.moments.size(), 1u);
    // The move from 0.50 to 0.52 on both axes is about 0.028 long, more than 0.02, so the two
    // rests stay separate. The first has strength 0 and adds 0.25; the second is 0.05 s over the
    // minimum out of a span of 2.15 and adds about 0.258, for roughly 1.658 in total.
    EXPECT_NEAR(r.moments[0].confidence, 1.15 + 0.25 + 0.25 + 0.35 * (0.05 / 2.15), 1e-9);
    EXPECT_EQ(r.moments[0].reasons, (std::vector<std::string> { "right click", "dwell" }));
}

TEST(AttentionMoments, RepeatedActivityRaisesLaterMomentsOnce)
{
    // Each click looks back for an earlier one nearby within 4 s, inclusive, and gains 0.25 at
    // most once. The first has nothing before it, so it keeps the plain right-click confidence of
    // 1.15.
    auto r = analyze(30,
        { click(1, 0.5, 0.5, ClickType::rightClick), click(2.5, 0.52, 0.5, ClickType::rightClick),
            click(5, 0.5, 0.52, ClickType::rightClick), click(9, 0.5, 0.52, ClickType::rightClick),
            click(13.5, 0.5, 0.52, ClickType::rightClick) });
    ASSERT_EQ(r.moments.size(), 5u);
    EXPECT_NEAR(r.moments[0].confidence, 1.15, 1e-12);
    EXPECT_NEAR(r.moments[1].confidence, 1.40, 1e-12);
    EXPECT_NEAR(r.moments[2].confidence, 1.40, 1e-12); // two earlier matches, one boost
    EXPECT_NEAR(r.moments[3].confidence, 1.40, 1e-12); // exactly 4 s after the last
    EXPECT_NEAR(r.moments[4].confidence, 1.15, 1e-12); // 4.5 s after the last
    EXPECT_EQ(
        r.moments[2].reasons, (std::vector<std::string> { "right click", "repeated activity" }));
}

TEST(AttentionMoments, MinimumConfidenceFilters)
{
    AttentionAnalyzerOptions strict;
    strict.minimumConfidence = 1.2;
    AttentionAnalyzerInput input;
    input.duration = 30;
    // The right click scores 1.15, under the strict 1.2, and being the first it cannot gain a
    // repetition boost. The run with default options shows that both moments exist before the
    // threshold removes one.
    input.cursorClicks = { click(1, 0.1, 0.1, ClickType::rightClick),
        click(10, 0.9, 0.9, ClickType::doubleClick) };
    EXPECT_EQ(AttentionAnalyzer().analyze(input).moments.size(), 2u);
    auto r = AttentionAnalyzer().analyze(input, strict);
    ASSERT_EQ(r.moments.size(), 1u);
    EXPECT_EQ(r.moments[0].kind, AttentionKind::doubleClick);
}

TEST(AttentionClusters, GroupingByGapAndDistance)
{
    struct Case {
        double gap;
        Point second;
        std::size_t expectedClusters;
    } cases[] = {
        { 0.8, { 1, 1 }, 1 }, // rapid actions chain wherever they are
        { 2.0, { 0.1, 0 }, 1 }, // near in place
        { 2.0, { 0.3, 0 }, 2 }, // too far for a slow step
        { 3.0, { 0, 0 }, 2 }, // too slow even at the same place
    };
    // The time gap is tested in two tiers: a short one joins moments even across the full
    // diagonal, a longer one only when they are also close in place, and past that nothing joins.
    for (auto k : cases) {
        auto clusters = attention::buildClusters(
            { moment(10, { 0, 0 }), moment(10 + k.gap, k.second) }, balanced());
        EXPECT_EQ(clusters.size(), k.expectedClusters) << k.gap;
    }

    // Each moment is compared with the last of the group, so a slow chain grows without end.
    std::vector<AttentionMoment> chain;
    // The moments are added latest first, from 20 down to 12, so the grouping has to sort them
    // itself. The resulting cluster spans 8 s although two moments only 3 s apart would be split,
    // and its confidence is the sum of the five.
    for (int i = 0; i < 5; ++i)
        chain.push_back(moment(20 - 2 * i, { 0.5, 0.5 }));
    auto clusters = attention::buildClusters(chain, balanced());
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].startTime, 12.0);
    EXPECT_EQ(clusters[0].endTime, 20.0);
    EXPECT_EQ(clusters[0].moments.front().timestamp, 12.0);
    EXPECT_EQ(clusters[0].confidence, 5.0);
}

TEST(AttentionClusters, KindReasonAndFocus)
{
    using K = AttentionKind;
    struct KindCase {
        double first, second;
        K expected;
    } kinds[] = { { 1.4, 1.45, K::doubleClick }, { 1.4, 1.40005, K::doubleClick },
        { 1.45, 1.4, K::textSelection } };
    // The moment with the higher confidence names the cluster, whatever its place in the list. The
    // middle case differs by just 0.00005, which shows that the kind is chosen without a tolerance
    // for near ties.
    for (auto k : kinds) {
        auto c = attention::makeCluster({ moment(1, { 0.5, 0.5 }, k.first, K::textSelection),
            moment(2, { 0.5, 0.5 }, k.second, K::doubleClick) });
        EXPECT_EQ(c.kind, k.expected) << k.first << " " << k.second;
    }

    // Reasons are joined in the order they first appear, each listed once, so the second "click"
    // is dropped. Confidences add up rather than average.
    auto reasons = attention::makeCluster({ moment(1, { 0.5, 0.5 }, 1, K::click, { "click" }),
        moment(2, { 0.5, 0.5 }, 1, K::click, { "click", "dwell" }) });
    EXPECT_EQ(reasons.reason, "click + dwell");
    EXPECT_EQ(reasons.confidence, 2.0);

    // One top moment decides the focus alone, however far the others lie.
    auto single = attention::makeCluster({ moment(1, { 0.1, 0.1 }, 1.0),
        moment(2, { 0.9, 0.8 }, 1.45), moment(3, { 0.2, 0.9 }, 1.0) });
    EXPECT_EQ(single.focus, (Point { 0.9, 0.8 }));
    // Tied top moments: the weighted mean of all moments, not the middle of the tied ones.
    auto tied = attention::makeCluster({ moment(1, { 0.2, 0.2 }, 1.45),
        moment(2, { 0.6, 0.2 }, 1.45), moment(3, { 0.9, 0.9 }, 1.0) });
    // The weights are the confidences, 1.45 + 1.45 + 1.0 = 3.9, so x is 2.06 / 3.9, about 0.528,
    // and y is 1.48 / 3.9, about 0.379. The middle of the two tied moments alone would be (0.4,
    // 0.2).
    EXPECT_NEAR(tied.focus.x, (1.45 * 0.2 + 1.45 * 0.6 + 0.9) / 3.9, 1e-12);
    EXPECT_NEAR(tied.focus.y, (1.45 * 0.2 + 1.45 * 0.2 + 0.9) / 3.9, 1e-12);
    EXPECT_NEAR(tied.focus.x, 0.528, 0.001);
    EXPECT_NEAR(tied.focus.y, 0.379, 0.001);
}

TEST(AttentionClusters, DensityCap)
{
    struct Count {
        double duration;
        std::size_t clusters, expected;
    } counts[] = {
        { 30, 7, 5 },
        { 7, 3, 2 },
        { 3, 2, 1 },
        { 6, 4, 1 },
        { 600, 3, 3 },
        { std::numeric_limits<double>::infinity(), 4, 4 },
        { 1e300, 4, 4 },
        { std::nan(""), 4, 1 },
    };
    // The expected counts fit ten zooms a minute rounded up: 30 s gives 5, 7 s gives 1.17 and so
    // 2, 6 s gives exactly 1. The result never exceeds the clusters at hand, which also covers
    // infinite and huge durations whose product would not fit an integer, and NaN falls back to 1.
    for (auto k : counts)
        EXPECT_EQ(attention::allowedClusterCount(k.duration, k.clusters, balanced()), k.expected)
            << k.duration;
    AttentionAnalyzerOptions odd;
    // A rate that makes no sense still allows one cluster, so a bad option cannot wipe out every
    // zoom.
    odd.zoomsPerMinute = std::nan("");
    EXPECT_EQ(attention::allowedClusterCount(60, 5, odd), 1u);
    odd.zoomsPerMinute = -3;
    EXPECT_EQ(attention::allowedClusterCount(60, 5, odd), 1u);

    // Seven clusters far apart in time and place: 30 s keeps five.
    std::vector<AttentionCluster> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back(
            cluster(i * 4.0, i * 4.0 + 0.1, { 0.1 * i, i % 2 ? 0.9 : 0.1 }, 1.0 + 0.1 * i));
    auto capped = attention::applyDensityCap(seven, 30, balanced());
    EXPECT_EQ(capped.size(), 5u);
    // Merging and removing must leave the list ordered by start time.
    for (std::size_t i = 1; i < capped.size(); ++i)
        EXPECT_LE(capped[i - 1].startTime, capped[i].startTime);

    // The weakest merges with the mergeable cluster nearest in place, in the lower position:
    // 2 s away but 0.5 apart loses to 30 s away but 0.1 apart.
    std::vector<AttentionCluster> three { cluster(10, 11, { 0.2, 0.5 }, 1.0),
        cluster(13, 14, { 0.7, 0.5 }, 2.0), cluster(44, 45, { 0.2, 0.6 }, 3.0) };
    capped = attention::applyDensityCap(three, 6, balanced()); // allows 1
    ASSERT_EQ(capped.size(), 1u);
    // #0 merges with #2 (4.0); then #1 is 4 s and 0.5 away from it and is removed.
    EXPECT_NEAR(capped[0].confidence, 4.0, 1e-12);
    // Merging keeps the moments of both sides and derives the cluster anew from them, so the focus
    // comes from the stronger one, with confidence 3.0.
    EXPECT_EQ(capped[0].moments.size(), 2u);
    EXPECT_EQ(capped[0].focus, (Point { 0.2, 0.6 }));

    // Ties: the first weakest goes, and it merges with the first of equally near neighbours.
    std::vector<AttentionCluster> tiedWeakest { cluster(10, 11, { 0.1, 0.1 }, 1.0),
        cluster(30, 31, { 0.9, 0.9 }, 1.0), cluster(50, 51, { 0.1, 0.9 }, 2.0) };
    // The first two tie at 1.0, so the one at 10 s goes. Its neighbours are too far off in both
    // time and place to merge with, so it is removed and the list then starts at 30.
    capped = attention::applyDensityCap(tiedWeakest, 7, balanced()); // allows 2
    ASSERT_EQ(capped.size(), 2u);
    EXPECT_EQ(capped[0].startTime, 30.0);
    std::vector<AttentionCluster> tiedNeighbours { cluster(10, 11, { 0.25, 0.5 }, 2.0),
        cluster(12, 13, { 0.5, 0.5 }, 1.0), cluster(14, 15, { 0.75, 0.5 }, 3.0) };
    // The middle cluster is the weakest and lies 0.25 from each neighbour. Multiples of a quarter
    // are exact in binary, so the distances tie truly and not just nearly. An end of 13 shows that
    // it joined the earlier neighbour.
    capped = attention::applyDensityCap(tiedNeighbours, 7, balanced());
    ASSERT_EQ(capped.size(), 2u);
    EXPECT_EQ(capped[0].moments.size(), 2u);
    EXPECT_EQ(capped[0].endTime, 13.0);

    std::vector<AttentionCluster> withLoner { cluster(10, 11, { 0.1, 0.1 }, 2.0),
        cluster(40, 41, { 0.9, 0.9 }, 1.0) };
    capped = attention::applyDensityCap(withLoner, 6, balanced());
    ASSERT_EQ(capped.size(), 1u);
    EXPECT_EQ(capped[0].startTime, 10.0); // the loner was removed, not merged

    // Two clusters at one point far apart in time merge, and the segment centres on them.
    std::vector<AttentionCluster> samePlace { cluster(20, 21, { 0.5, 0.5 }, 1.0),
        cluster(49, 50, { 0.5, 0.5 }, 1.2) };
    capped = attention::applyDensityCap(samePlace, 6, balanced());
    ASSERT_EQ(capped.size(), 1u);
    EXPECT_EQ(capped[0].startTime, 20.0);
    EXPECT_EQ(capped[0].endTime, 50.0);
    // The merged cluster runs from 20 to 50, longer than a segment may be. The window shrinks to 6
    // s around the middle, 35, which here falls in the pause between the two original clusters.
    auto segment = attention::makeZoomSegment(capped[0], 60, {}, balanced());
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->startTime, 32.0);
    EXPECT_EQ(segment->endTime, 38.0);
}

TEST(AttentionSegments, WindowAroundTheCluster)
{
    struct Case {
        double start, end, duration;
        double expectedStart, expectedEnd;
    } cases[] = {
        { 10.0, 10.2, 60, 9.45, 10.95 }, { 0.1, 0.1, 60, 0.0, 0.85 },
        { 59.9, 59.9, 60, 59.3, 60.0 }, { 10, 20, 60, 12, 18 },
        { 0.1, 0.1, 0.3, 0.0, 0.5 }, // the segment's own minimum stretches the end
    };
    // The window opens 0.55 s before the cluster and closes 0.75 s after it, then is cut to the
    // recording. For 59.9 that would leave 59.35 to 60, only 0.65 s, so the start moves back to
    // 59.3 to reach 0.7 s. A 10 s cluster is held to 6 s around its middle.
    for (auto k : cases) {
        auto s = attention::makeZoomSegment(
            cluster(k.start, k.end, { 0.5, 0.5 }), k.duration, {}, balanced());
        ASSERT_TRUE(s) << k.start;
        EXPECT_NEAR(s->startTime, k.expectedStart, 1e-9) << k.start;
        EXPECT_NEAR(s->endTime, k.expectedEnd, 1e-9) << k.start;
    }

    // This cluster's window is 9.45 to 10.95. A manual segment that starts exactly at its end only
    // touches it and does no harm, while one starting at 10.9 overlaps and suppresses the
    // automatic zoom. An automatic segment at the same place does not block.
    auto c = cluster(10.0, 10.2, { 0.5, 0.5 });
    EXPECT_TRUE(attention::makeZoomSegment(c, 60, { manualSegment(10.95, 12) }, balanced()));
    EXPECT_FALSE(attention::makeZoomSegment(c, 60, { manualSegment(10.9, 12) }, balanced()));
    EXPECT_TRUE(attention::makeZoomSegment(
        c, 60, { manualSegment(10.9, 12, ZoomSegmentMode::automatic) }, balanced()));
}

TEST(AttentionSegments, ZoomLevelAndFields)
{
    using K = AttentionKind;
    // A text selection alone earns the closer 1.65, and so do three moments close together. Two
    // moments, or three spread over 0.8 of the width, stay at 1.5.
    auto selection = attention::makeCluster({ moment(1, { 0.5, 0.5 }, 1.4, K::textSelection) });
    EXPECT_EQ(attention::zoomLevel(selection, balanced()), 1.65);
    auto three = attention::makeCluster(
        { moment(1, { 0.5, 0.5 }), moment(1.5, { 0.55, 0.5 }), moment(2, { 0.5, 0.6 }) });
    EXPECT_EQ(attention::zoomLevel(three, balanced()), 1.65);
    auto two = attention::makeCluster({ moment(1, { 0.5, 0.5 }), moment(1.5, { 0.55, 0.5 }) });
    EXPECT_EQ(attention::zoomLevel(two, balanced()), 1.5);
    auto spread = attention::makeCluster(
        { moment(1, { 0.1, 0.5 }), moment(1.5, { 0.5, 0.5 }), moment(2, { 0.9, 0.5 }) });
    EXPECT_EQ(attention::zoomLevel(spread, balanced()), 1.5);

    // End to end: one text selection gives an automatic segment with every field set.
    // Steps of 0.025 are too large for a dwell, so nothing but the click supports it.
    auto r = analyze(20, { click(5, 0.4, 0.4) },
        { sample(5, 0.4, 0.4), sample(5.5, 0.425, 0.4), sample(6, 0.45, 0.4),
            sample(6.5, 0.475, 0.4), sample(7, 0.5, 0.4) });
    ASSERT_EQ(r.zoomSegments.size(), 1u);
    const auto& s = r.zoomSegments[0];
    EXPECT_EQ(s.mode, ZoomSegmentMode::automatic);
    EXPECT_TRUE(s.followCursor);
    EXPECT_EQ(s.zoomLevel, 1.65);
    EXPECT_EQ(s.easeIn, 1.0);
    EXPECT_EQ(s.easeOut, 0.8);
    EXPECT_EQ(s.easing, EasingFunction::easeInOut);
    EXPECT_EQ(s.panSmoothing, 0.75);
    EXPECT_EQ(s.deadZone, 0.06);
    // The focus stays where the selection began, not where the pointer ended at 0.5. The reason
    // carries the display name while attentionKind carries the raw value, so the two strings
    // differ.
    EXPECT_EQ(s.focusPoint, (Point { 0.4, 0.4 }));
    EXPECT_EQ(s.autoReason, "text selection");
    EXPECT_EQ(s.attentionKind, "textSelection");
    EXPECT_NEAR(s.startTime, 4.45, 1e-9);
    EXPECT_NEAR(s.endTime, 5.75, 1e-9);
    EXPECT_EQ(r.clusters.size(), 1u);
}

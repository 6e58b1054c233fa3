#include "editing/ZoomCameraEngine.h"
#include "editing/ZoomFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace qv;
using platform::Point;
using platform::Size;

namespace {

const Size kHd { 1920, 1080 };

void expectNear(Point actual, Point expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// A segment with the given ease (assigned after construction, so 0 is possible) and a fixed focus.
ZoomSegment segment(double start, double end, double ease = 0.5, double level = 2,
    std::optional<Point> focusPoint = Point { 0.5, 0.5 }, bool follow = false)
{
    ZoomSegment s(start, end, level);
    s.easeIn = s.easeOut = ease;
    s.focusPoint = focusPoint;
    s.followCursor = follow;
    return s;
}

// The cursor moving right along y = 0.5 at 0.1 units a second from x = 0.1 at t = 0, 30 Hz.
std::vector<CursorPosition> slidingCursor(double seconds)
{
    std::vector<CursorPosition> samples;
    for (int i = 0; i <= seconds * 30; ++i)
        samples.push_back(CursorPosition(i / 30.0, { 0.1 + 0.1 * i / 30.0, 0.5 }));
    return samples;
}

} // namespace

TEST(ZoomCameraOptions, PresetsAndEquality)
{
    EXPECT_EQ(ZoomCameraOptions(), ZoomCameraOptions::preview());
    ZoomCameraOptions exported = ZoomCameraOptions::forExport();
    EXPECT_EQ(exported, ZoomCameraOptions::forExport());
    EXPECT_TRUE(exported.useSpringSmoothing);
    exported.useSpringSmoothing = false;
    EXPECT_EQ(exported, ZoomCameraOptions::preview());

    const std::function<void(ZoomCameraOptions&)> changes[] = {
        [](auto& o) { o.connectZooms = false; },
        [](auto& o) { o.connectedZoomGap = 1; },
        [](auto& o) { o.connectedPanDuration = 2; },
        [](auto& o) { o.safeZoneRatio = 0.3; },
        [](auto& o) { o.freezeFocusDuringZoomOut = false; },
        [](auto& o) { o.useSpringSmoothing = true; },
        [](auto& o) { o.zoomSmoothness = 0.7; },
    };
    for (const auto& change : changes) {
        ZoomCameraOptions options;
        change(options);
        EXPECT_NE(options, ZoomCameraOptions::preview());
    }

    const ZoomCameraFrame plain { 1, { 0.5, 0.5 }, AffineTransform::identity(), 0, std::nullopt,
        false };
    EXPECT_EQ(ZoomCameraFrame::identity(), plain);
    ZoomCameraFrame withSegment = plain;
    withSegment.activeSegmentID = Uuid::create();
    EXPECT_NE(withSegment, ZoomCameraFrame::identity());
}

TEST(ZoomCameraEngine, StrengthCurve)
{
    struct Case {
        double start, end, ease, time, strength;
    };
    const Case cases[] = {
        { 2, 5, 0.5, 1.5, 0 },
        { 2, 5, 0.5, 5.5, 0 },
        { 2, 5, 0.5, 1.75, 0.5 },
        { 2, 5, 0.5, 5.25, 0.5 },
        { 2, 5, 0.5, 1.6, 0.00512 },
        { 2, 5, 0.5, 2, 1 },
        { 2, 5, 0.5, 3.5, 1 },
        { 2, 5, 0.5, 5, 1 },
        { 2, 5, 0.5, 5.6, 0 },
        // The ease-in window cut at 0 eases over its real length: half way at 0.1 s, full at
        // 0.2 s, no jump from 0.16 to 1 just before the start.
        { 0.2, 3, 0.5, 0, 0 },
        { 0.2, 3, 0.5, 0.1, 0.5 },
        { 0.2, 3, 0.5, 0.2, 1 },
        { 0.2, 3, 0.5, 0.19999,
            1
                - (2 - 2 * 0.99995) * (2 - 2 * 0.99995) * (2 - 2 * 0.99995) * (2 - 2 * 0.99995)
                    * (2 - 2 * 0.99995) / 2 },
        // A zero ease is a step.
        { 2, 5, 0, 1.99, 0 },
        { 2, 5, 0, 2, 1 },
        { 2, 5, 0, 5.00001, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.start << ".." << c.end << " ease " << c.ease << " at " << c.time);
        EXPECT_NEAR(ZoomCameraEngine::segmentStrength(segment(c.start, c.end, c.ease), c.time),
            c.strength, 1e-9);
    }
    EXPECT_DOUBLE_EQ(zoomCubicEaseInOut(0.2), 0.00512);
    EXPECT_DOUBLE_EQ(zoomCubicEaseInOut(0.4), 0.16384);
    EXPECT_DOUBLE_EQ(zoomCubicEaseInOut(-3), 0);
    EXPECT_DOUBLE_EQ(zoomCubicEaseInOut(7), 1);

    // Outside every window the camera shows the whole picture.
    ZoomCameraEngine engine;
    const std::vector<ZoomSegment> one { segment(2, 5) };
    EXPECT_EQ(engine.evaluate(1.5, one, {}, kHd), ZoomCameraFrame::identity());
    const ZoomCameraFrame half = engine.evaluate(1.75, one, {}, kHd);
    EXPECT_DOUBLE_EQ(half.strength, 0.5);
    EXPECT_DOUBLE_EQ(half.scale, 1.5);
    EXPECT_EQ(half.activeSegmentID, one[0].id);
    EXPECT_FALSE(half.isConnectedTransition);
}

TEST(ZoomCameraEngine, RanksTheSegmentInForce)
{
    ZoomCameraOptions apart;
    apart.connectZooms = false;
    ZoomCameraEngine engine;

    // Both at full strength: the later start is in force.
    const std::vector<ZoomSegment> overlapping { segment(2, 8), segment(4, 6, 0.5, 3) };
    EXPECT_EQ(engine.evaluate(5, overlapping, {}, kHd, apart).activeSegmentID, overlapping[1].id);
    // The stronger one wins over a later start that is still easing in.
    EXPECT_EQ(engine.evaluate(3.8, overlapping, {}, kHd, apart).activeSegmentID, overlapping[0].id);
    // Same start, same strength: the one given first.
    const std::vector<ZoomSegment> twins { segment(2, 5), segment(2, 5) };
    EXPECT_EQ(engine.evaluate(3, twins, {}, kHd, apart).activeSegmentID, twins[0].id);
    const std::vector<ZoomSegment> swapped { twins[1], twins[0] };
    EXPECT_EQ(engine.evaluate(3, swapped, {}, kHd, apart).activeSegmentID, twins[1].id);
}

TEST(ZoomCameraEngine, ConnectedTransitions)
{
    const ZoomSegment a = segment(2, 5, 0.5, 2, Point { 0.25, 0.25 });
    const ZoomSegment b = segment(6, 9, 0.5, 3, Point { 0.7, 0.6 });
    const std::vector<ZoomSegment> pair { b, a }; // any order
    ZoomCameraEngine engine;

    // A 1-s gap joins: the camera pans from A's view to B's along the timing curve.
    const double blend = ZoomCameraEngine::cubicBezier(0.1, 0, 0.2, 1, 0.5);
    EXPECT_NEAR(blend, 0.8278, 1e-4);
    const ZoomCameraFrame pan = engine.evaluate(5.5, pair, {}, kHd);
    EXPECT_TRUE(pan.isConnectedTransition);
    EXPECT_DOUBLE_EQ(pan.strength, 1);
    EXPECT_EQ(pan.activeSegmentID, b.id);
    EXPECT_NEAR(pan.scale, 2 + blend, 1e-12);
    const AffineTransform from = ZoomCameraEngine::zoomTransform({ 0.25, 0.25 }, 2, 1, kHd);
    const AffineTransform to = ZoomCameraEngine::zoomTransform({ 0.7, 0.6 }, 3, 1, kHd);
    EXPECT_NEAR(pan.transform.tx, from.tx + (to.tx - from.tx) * blend, 1e-9);
    EXPECT_NEAR(pan.transform.ty, from.ty + (to.ty - from.ty) * blend, 1e-9);
    EXPECT_NEAR(pan.transform.a, pan.scale, 1e-12);

    struct Case {
        double nextStart, time;
        bool connected;
    };
    const Case cases[] = {
        { 6.35, 5.5, true }, // a gap of exactly 1.35 s joins
        { 6.36, 5.5, false }, // 1.36 s does not: A eases out
        { 6.3, 6.1, true }, // after the 1-s pan, B's starting view is held until it starts
        { 6.3, 6.3, false }, // then B itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nextStart);
        const std::vector<ZoomSegment> segments { a, segment(c.nextStart, 9) };
        EXPECT_EQ(engine.evaluate(c.time, segments, {}, kHd).isConnectedTransition, c.connected);
    }
    const std::vector<ZoomSegment> held { a, segment(6.3, 9, 0.5, 2, Point { 0.7, 0.6 }) };
    const ZoomCameraFrame hold = engine.evaluate(6.1, held, {}, kHd);
    EXPECT_EQ(hold.activeSegmentID, held[1].id);
    EXPECT_EQ(hold.transform, ZoomCameraEngine::zoomTransform({ 0.7, 0.6 }, 2, 1, kHd));

    // Overlapping A 2–6 and B 5–8: the pan runs from 4 s to 5 s.
    const std::vector<ZoomSegment> overlap { segment(2, 6), segment(5, 8) };
    EXPECT_FALSE(engine.evaluate(3.9, overlap, {}, kHd).isConnectedTransition);
    EXPECT_TRUE(engine.evaluate(4.5, overlap, {}, kHd).isConnectedTransition);
    EXPECT_FALSE(engine.evaluate(5.1, overlap, {}, kHd).isConnectedTransition);

    ZoomCameraOptions apart;
    apart.connectZooms = false;
    for (double t = 0; t < 10; t += 0.05)
        EXPECT_FALSE(engine.evaluate(t, pair, {}, kHd, apart).isConnectedTransition) << t;
}

TEST(ZoomCameraEngine, TransformGeometry)
{
    const AffineTransform t = ZoomCameraEngine::zoomTransform({ 0.25, 0.5 }, 2, 1, kHd);
    EXPECT_EQ(t, (AffineTransform { 2, 0, 0, 2, 0, -540 }));
    expectNear(ZoomCameraEngine::focus(t, 2, kHd), { 0.25, 0.5 });
    // The focus point lands on the output's centre.
    expectNear(t.map({ 0.25 * 1920, 0.5 * 1080 }), { 960, 540 });
    expectNear(ZoomCameraEngine::clampFocus({ 0.1, 0.9 }, 2), { 0.25, 0.75 });
    expectNear(ZoomCameraEngine::clampFocus({ 0.1, 0.9 }, 0.5), { 0.5, 0.5 });

    // No render size: the identity transform and the centre, while scale and strength follow.
    ZoomCameraEngine engine;
    const std::vector<ZoomSegment> one { segment(2, 5, 0.5, 2, Point { 0.3, 0.3 }) };
    const ZoomCameraFrame flat = engine.evaluate(3, one, {}, { 0, 0 });
    EXPECT_EQ(flat.transform, AffineTransform::identity());
    expectNear(flat.center, { 0.5, 0.5 });
    EXPECT_DOUBLE_EQ(flat.scale, 2);
    EXPECT_DOUBLE_EQ(flat.strength, 1);

    // A level below 1: the geometry uses 1, the scale still follows the level.
    std::vector<ZoomSegment> shrink { segment(2, 5, 0.5, 2, Point { 0.3, 0.3 }) };
    shrink[0].zoomLevel = 0.5;
    const ZoomCameraFrame small = engine.evaluate(3, shrink, {}, kHd);
    EXPECT_EQ(small.transform, AffineTransform::identity());
    expectNear(small.center, { 0.5, 0.5 });
    EXPECT_DOUBLE_EQ(small.scale, 0.5);
}

TEST(ZoomCameraEngine, CursorLookup)
{
    const std::vector<CursorPosition> two { CursorPosition(1, { 0.2, 0.4 }),
        CursorPosition(2, { 0.6, 0.8 }) };
    EXPECT_FALSE(cursorPosition(1, {}));
    struct Case {
        double time;
        Point expected;
    };
    for (const Case& c : { Case { 1.25, { 0.3, 0.5 } }, Case { 0.5, { 0.2, 0.4 } },
             Case { 3, { 0.6, 0.8 } }, Case { 1, { 0.2, 0.4 } }, Case { 2, { 0.6, 0.8 } } }) {
        SCOPED_TRACE(c.time);
        expectNear(*cursorPosition(c.time, two), c.expected, 1e-12);
    }
    const std::vector<CursorPosition> close { CursorPosition(1, { 0.2, 0.4 }),
        CursorPosition(1.00005, { 0.6, 0.8 }), CursorPosition(2, { 0.9, 0.9 }) };
    expectNear(*cursorPosition(1.00002, close), { 0.2, 0.4 });
    const std::vector<CursorPosition> outside { CursorPosition(1, { 1.2, -0.1 }) };
    expectNear(*cursorPosition(1, outside), { 1, 0 });
    // An exact sample time in the middle of many is that sample.
    const auto path = slidingCursor(10);
    expectNear(*cursorPosition(path[123].timestamp, path), path[123].position);
}

TEST(ZoomCameraEngine, RecentringOnTheSafeZone)
{
    struct Case {
        Point cursor;
        double ratio;
        Point expected;
    };
    const Case cases[] = {
        { { 0.6, 0.5 }, 0.25, { 0.5, 0.5 } }, // inside 0.375...0.625
        { { 0.7, 0.5 }, 0.25, { 0.7, 0.5 } },
        { { 0.9, 0.1 }, 0.25, { 0.75, 0.25 } }, // re-centred, then clamped
        // 0.6 acts as 0.49: the zone is 0.495...0.505 (at 0.6 it would be empty).
        { { 0.504, 0.5 }, 0.6, { 0.5, 0.5 } },
        { { 0.51, 0.5 }, 0.6, { 0.51, 0.5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursor.x << "," << c.cursor.y << " r " << c.ratio);
        expectNear(ZoomCameraEngine::recenterFocusWhenCursorLeavesSafeZone(
                       { 0.5, 0.5 }, c.cursor, 2, c.ratio),
            c.expected, 1e-12);
    }
}

TEST(ZoomCameraEngine, FollowsTheCursorInJumpsAndFreezesWhileZoomingOut)
{
    // The cursor slides right at 0.1/s; a following segment from 2 s to 5 s at zoom 2.
    const auto path = slidingCursor(10);
    const std::vector<ZoomSegment> follow { segment(2, 5, 0.5, 2, std::nullopt, true) };
    ZoomCameraEngine engine;

    // Barely eased in (strength 0.00016): the base focus, the cursor at the segment's start,
    // and the follow memory cleared.
    engine.evaluate(3, follow, path, kHd);
    ASSERT_TRUE(engine.followState().initialized);
    const ZoomCameraFrame faint = engine.evaluate(1.55, follow, path, kHd);
    const Point base = *cursorPosition(2, path);
    EXPECT_EQ(faint.transform, ZoomCameraEngine::zoomTransform(base, 2, faint.strength, kHd));
    EXPECT_EQ(engine.followState(), ZoomCameraEngine::FollowState());

    // Through the segment the focus stays until the cursor leaves the inner zone, then jumps.
    std::vector<double> focusXs;
    for (int frame = 0; frame <= 3 * 60; ++frame) {
        const double t = 2 + frame / 60.0;
        engine.evaluate(t, follow, path, kHd);
        focusXs.push_back(engine.followState().focus.x);
    }
    EXPECT_DOUBLE_EQ(focusXs.front(), 0.3);
    int jumps = 0;
    for (std::size_t i = 1; i < focusXs.size(); ++i)
        jumps += focusXs[i] != focusXs[i - 1];
    EXPECT_EQ(jumps, 2); // when the cursor passes 0.425 and then 0.55
    EXPECT_GT(focusXs.back(), 0.45);
    const double held = engine.followState().focus.x;

    // Zooming out after full zoom: the focus holds whatever the cursor does, until the
    // strength falls below 0.01 and the segment's base focus comes back.
    for (double t = 5.15; t < 5.5; t += 1 / 60.0) {
        const ZoomCameraFrame frame = engine.evaluate(t, follow, path, kHd);
        EXPECT_LT(frame.strength, 0.99);
        const Point expected = frame.strength >= 0.01 ? Point { held, 0.5 } : base;
        EXPECT_EQ(
            frame.transform, ZoomCameraEngine::zoomTransform(expected, 2, frame.strength, kHd))
            << t;
    }
    // Without the freeze it keeps following.
    ZoomCameraOptions unfrozen;
    unfrozen.freezeFocusDuringZoomOut = false;
    ZoomCameraEngine following;
    const std::vector<CursorPosition> jump { CursorPosition(0, { 0.3, 0.5 }),
        CursorPosition(5.2, { 0.3, 0.5 }), CursorPosition(5.21, { 0.72, 0.5 }) };
    for (double t : { 3.0, 5.0, 5.3 })
        following.evaluate(t, follow, jump, kHd, unfrozen);
    EXPECT_DOUBLE_EQ(following.followState().focus.x, 0.72);
    ZoomCameraEngine frozen;
    for (double t : { 3.0, 5.0, 5.3 })
        frozen.evaluate(t, follow, jump, kHd);
    EXPECT_DOUBLE_EQ(frozen.followState().focus.x, 0.3);
}

TEST(ZoomCameraEngine, SteppingBackRestartsTheFollow)
{
    // The cursor starts at 0.3, jumps to 0.5 (the focus follows), then comes back to 0.38,
    // inside the safe zone of both the followed focus and the segment's base.
    const std::vector<CursorPosition> path { CursorPosition(0, { 0.3, 0.5 }),
        CursorPosition(3, { 0.3, 0.5 }), CursorPosition(3.001, { 0.5, 0.5 }),
        CursorPosition(3.5, { 0.5, 0.5 }), CursorPosition(3.501, { 0.38, 0.5 }),
        CursorPosition(9, { 0.38, 0.5 }) };
    const std::vector<ZoomSegment> follow { segment(2, 8, 0.5, 2, std::nullopt, true) };
    struct Case {
        double stepBack;
        double focusX;
    };
    // A step back of half a millisecond keeps the followed focus; two milliseconds start the
    // follow again from the base.
    for (const Case& c : { Case { 0.0005, 0.5 }, Case { 0.002, 0.3 } }) {
        SCOPED_TRACE(c.stepBack);
        ZoomCameraEngine engine;
        for (double t : { 2.5, 3.2, 4.0 })
            engine.evaluate(t, follow, path, kHd);
        ASSERT_DOUBLE_EQ(engine.followState().focus.x, 0.5);
        engine.evaluate(4 - c.stepBack, follow, path, kHd);
        EXPECT_DOUBLE_EQ(engine.followState().focus.x, c.focusX);
    }

    // No segments: the identity frame and a cleared follow memory.
    ZoomCameraEngine engine;
    engine.evaluate(4, follow, path, kHd);
    ASSERT_TRUE(engine.followState().initialized);
    EXPECT_EQ(engine.evaluate(4.1, {}, path, kHd), ZoomCameraFrame::identity());
    EXPECT_EQ(engine.followState(), ZoomCameraEngine::FollowState());
}

TEST(ZoomCameraEngine, SpringsEaseTowardTheTargetAndSnapOnStepBack)
{
    // A step from no zoom to zoom 2 at 1 s, evaluated every 1/60 s with the export's springs.
    const std::vector<ZoomSegment> step { segment(1, 10, 0) };
    const ZoomCameraOptions options = ZoomCameraOptions::forExport();
    ZoomCameraEngine engine;
    for (int k = 0; k < 60; ++k)
        EXPECT_DOUBLE_EQ(engine.evaluate(k / 60.0, step, {}, kHd, options).scale, 1);
    std::vector<double> scales;
    for (int k = 60; k < 140; ++k)
        scales.push_back(engine.evaluate(k / 60.0, step, {}, kHd, options).scale);
    EXPECT_NEAR(scales[0], 1.0124, 1e-4);
    EXPECT_LT(scales[67], 2);
    EXPECT_EQ(scales[68], 2); // the 69th frame snaps onto the target
    EXPECT_TRUE(std::is_sorted(scales.begin(), scales.end()));

    // Asking for an earlier time snaps to the target exactly.
    ZoomCameraEngine back;
    back.evaluate(1.0, step, {}, kHd, options);
    back.evaluate(1.1, step, {}, kHd, options);
    const ZoomCameraFrame snapped = back.evaluate(0.5, step, {}, kHd, options);
    EXPECT_EQ(snapped, ZoomCameraFrame::identity());
    const ZoomCameraFrame target = ZoomCameraEngine().evaluate(2, step, {}, kHd);
    back.evaluate(1.9, step, {}, kHd);
    // After an unsmoothed evaluation the first smoothed frame is its target.
    EXPECT_EQ(back.evaluate(2, step, {}, kHd, options), target);
    // The same time again steps by 1 ms: still the target at rest.
    EXPECT_EQ(back.evaluate(2, step, {}, kHd, options), target);
}

TEST(ZoomCameraEngine, ShuffledInputGivesBitIdenticalFrames)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<ZoomSegment> segments;
    for (int i = 0; i < 12; ++i) {
        const double start = i * 2.5 + unit(random);
        segments.push_back(ZoomSegment(start, start + 0.5 + unit(random) * 2, 1 + 2 * unit(random),
            0.05 + unit(random), 0.05 + unit(random), EasingFunction::easeInOut, 0.75, 0.06,
            ZoomSegmentMode::manual,
            i % 3 == 0 ? std::optional<Point>(Point { unit(random), unit(random) }) : std::nullopt,
            i % 2 == 0));
    }
    std::vector<CursorPosition> path;
    for (int i = 0; i < 40 * 30; ++i)
        path.push_back(CursorPosition(i / 30.0, { unit(random), unit(random) }));

    std::vector<ZoomSegment> shuffled = segments;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const ZoomCameraOptions& options :
        { ZoomCameraOptions::preview(), ZoomCameraOptions::forExport() }) {
        ZoomCameraEngine first, second;
        for (int k = 0; k < 35 * 60; ++k) {
            const double t = k / 60.0;
            ASSERT_EQ(first.evaluate(t, segments, path, kHd, options),
                second.evaluate(t, shuffled, path, kHd, options))
                << t;
        }
    }
}

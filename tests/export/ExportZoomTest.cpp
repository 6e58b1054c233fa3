// The export's zoom on the 1/60 s grid: frame counts, keyframe and event zoom with their worked
// numbers, the centred, held transforms of the plain path, and the segment writer's offset.

#include "export/ExportZoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;
using platform::Point;
using platform::Size;

namespace {

void expectState(const ZoomState& state, double scale, Point center, double tolerance = 1e-6)
{
    EXPECT_NEAR(state.scale, scale, tolerance);
    EXPECT_NEAR(state.center.x, center.x, tolerance);
    EXPECT_NEAR(state.center.y, center.y, tolerance);
}

ZoomEvent event(double timestamp, Point position, double level, double duration)
{
    ZoomEvent e;
    e.timestamp = timestamp;
    e.position = position;
    e.level = level;
    e.duration = duration;
    return e;
}

} // namespace

TEST(ExportZoom, CountsGridFramesAndRefusesDurationsThatAreNoCount)
{
    struct {
        double duration;
        std::int64_t frames;
    } cases[] = { { 2.5, 150 }, { 0.01, 0 }, { 0, 0 }, { -1, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 },
        { std::numeric_limits<double>::infinity(), 0 }, { 1e300, 0 },
        { 1e17, 6000000000000000000LL } };
    for (const auto& c : cases)
        EXPECT_EQ(ExportZoom::frameCount(c.duration), c.frames) << c.duration;

    VideoLayerInstruction layer;
    const ZoomKeyframe keyframes[] = { ZoomKeyframe(1, { 0.5, 0.5 }, 2) };
    ExportZoom::applyZoomKeyframes(layer, keyframes, {}, 2.5, { 1920, 1080 });
    ASSERT_EQ(layer.count(), 150u);
    EXPECT_EQ(layer.steps().front().time, 0);
    EXPECT_NEAR(layer.steps().back().time, 149.0 / 60, 1e-12);
    // Empty inputs set nothing.
    VideoLayerInstruction untouched;
    ExportZoom::applyZoomKeyframes(untouched, {}, {}, 2.5, { 1920, 1080 });
    ExportZoom::applyZoomInstructions(untouched, {}, 2.5, { 1920, 1080 });
    ExportZoom::applyZoomSegments(untouched, {}, {}, 2.5, { 1920, 1080 });
    EXPECT_EQ(untouched.count(), 0u);
}

TEST(ExportZoom, EasesIntoKeyframesAndHoldsTheLastLevel)
{
    const ZoomKeyframe one[] = { ZoomKeyframe(2.0, { 0.3, 0.4 }, 2, 0.8) };
    expectState(ExportZoom::segmentedKeyframeState(1.0, one, {}), 1, { 0.5, 0.5 });
    expectState(ExportZoom::segmentedKeyframeState(1.2, one, {}), 1, { 0.5, 0.5 });
    expectState(ExportZoom::segmentedKeyframeState(1.6, one, {}), 1.5, { 0.4, 0.45 });
    expectState(ExportZoom::segmentedKeyframeState(2.0, one, {}), 2, { 0.3, 0.4 });
    expectState(ExportZoom::segmentedKeyframeState(9.0, one, {}), 2, { 0.3, 0.4 });

    const ZoomKeyframe early[] = { ZoomKeyframe(0.5, { 0.5, 0.5 }, 2, 0.8) };
    EXPECT_NEAR(ExportZoom::segmentedKeyframeState(0.5, early, {}).scale, 1 + 0.7890625, 1e-12);
    EXPECT_NEAR(ExportZoom::segmentedKeyframeState(0.5 + 1.0 / 60, early, {}).scale, 2, 1e-12);

    const ZoomKeyframe two[]
        = { ZoomKeyframe(1, { 0.5, 0.5 }, 2), ZoomKeyframe(3, { 0.5, 0.5 }, 1.5) };
    EXPECT_NEAR(ExportZoom::segmentedKeyframeState(2, two, {}).scale, 1.75, 1e-12);

    // With samples the centre follows the cursor, interpolated unless they are within 1 ms.
    const CursorPosition samples[]
        = { CursorPosition(1.0, { 0.2, 0.2 }), CursorPosition(2.0, { 0.4, 0.6 }),
              CursorPosition(2.0005, { 0.9, 0.9 }), CursorPosition(3.0, { 1.5, -0.5 }) };
    expectState(ExportZoom::segmentedKeyframeState(1.5, two, samples), 1.96875, { 0.3, 0.4 });
    const Point mid = ExportZoom::cursorPoint(1.5, samples).value();
    EXPECT_NEAR(mid.x, 0.3, 1e-12);
    EXPECT_NEAR(mid.y, 0.4, 1e-12);
    const Point held = ExportZoom::cursorPoint(2.0, samples).value(); // next one is 0.5 ms on
    EXPECT_NEAR(held.x, 0.4, 1e-12);
    const Point clamped = ExportZoom::cursorPoint(5, samples).value();
    EXPECT_EQ(clamped.x, 1);
    EXPECT_EQ(clamped.y, 0);
    const Point before = ExportZoom::cursorPoint(0, samples).value();
    EXPECT_NEAR(before.x, 0.2, 1e-12);
    EXPECT_FALSE(ExportZoom::cursorPoint(1, {}).has_value());
}

TEST(ExportZoom, EventsEaseToTheirTargetOneAFrameAndNeverZoomOut)
{
    const ZoomEvent events[] = { event(1.0, { 0.25, 0.25 }, 2, 0.5) };
    EventZoomTrack track(events);
    ZoomState state;
    for (int i = 0; i <= 75; ++i)
        state = track.step(i / 60.0); // 1.25 s
    expectState(state, 1.5, { 0.375, 0.625 });
    for (int i = 76; i <= 600; ++i)
        state = track.step(i / 60.0);
    expectState(state, 2, { 0.25, 0.75 });

    // The frame that takes an event still shows the start; two events within a frame are taken
    // one after the other, the first without effect.
    const ZoomEvent close[]
        = { event(1.0, { 0.25, 0.25 }, 2, 0.5), event(1.005, { 0.75, 0.75 }, 3, 0) };
    EventZoomTrack pair(close);
    for (int i = 0; i <= 59; ++i)
        pair.step(i / 60.0);
    expectState(pair.step(1.0), 1, { 0.5, 0.5 });
    expectState(pair.step(61 / 60.0), 3, { 0.75, 0.25 });
}

TEST(ExportZoom, TransformsZoomTheCentredScreenAboutAHeldCentre)
{
    const Size render { 1920, 1080 };
    AffineTransform t = ExportZoom::zoomTransform({ 0.5, 0.5 }, 2, render);
    EXPECT_EQ(t.a, 2);
    EXPECT_EQ(t.tx, -960);
    EXPECT_EQ(t.ty, -540);
    EXPECT_EQ(ExportZoom::zoomTransform({ 0.5, 0.5 }, 1, render), AffineTransform::identity());

    // Same size: the held centre of the compositor. A centre near the edge shows no empty area.
    t = ExportZoom::centredZoomTransform({ 2, { 0.05, 0.05 } }, render, render);
    EXPECT_EQ(t.map({ 0, 0 }).x, 0);
    EXPECT_EQ(t.map({ 0, 0 }).y, 0);
    // A screen centred in a taller output: unzoomed it is moved down; zoomed, the aimed-at
    // point of the screen lands in the middle.
    const Size tall { 1920, 3413.3333333333335 };
    t = ExportZoom::centredZoomTransform({}, tall, render);
    EXPECT_NEAR(t.ty, (tall.height - 1080) / 2, 1e-9);
    t = ExportZoom::centredZoomTransform({ 2, { 0.5, 0.5 } }, tall, render);
    const Point middle = t.map({ 960, 540 });
    EXPECT_NEAR(middle.x, 960, 1e-9);
    EXPECT_NEAR(middle.y, tall.height / 2, 1e-9);

    // Segment writer: the engine works at the original size and every transform carries the
    // centring offset.
    ZoomSegment later;
    later.startTime = 10;
    later.endTime = 12;
    const ZoomSegment segments[] = { later };
    VideoLayerInstruction layer;
    ExportZoom::applyZoomSegments(layer, segments, {}, 0.5, { 1080, 1080 }, Size { 1920, 1080 });
    ASSERT_EQ(layer.count(), 30u);
    EXPECT_NEAR(layer.transformAt(0).tx, -420, 1e-9);
    EXPECT_EQ(layer.transformAt(0.02), layer.steps()[1].transform);

    EXPECT_EQ(ExportZoom::cubicEaseInOut(0.25), 0.0625);
    EXPECT_EQ(ExportZoom::cubicEaseInOut(0.5), 0.5);
    EXPECT_EQ(ExportZoom::cubicEaseInOut(0.75), 0.9375);
    EXPECT_EQ(ExportZoom::cubicEaseInOut(-1), 0);
    EXPECT_EQ(ExportZoom::cubicEaseInOut(2), 1);
    EXPECT_EQ(ExportZoom::clamp01(std::nan("")), 1);
}

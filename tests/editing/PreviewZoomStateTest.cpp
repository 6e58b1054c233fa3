/*
 * Checks how the preview's zoom state turns zoom segments, cursor samples and the playing and
 * scrubbing flags into camera frames. A fake model supplies the data; the tests change its fields
 * between queries, and a change shows only once invalidate() or dropCache() has been called.
 * Frames requested as playing pass through springs that carry on from call to call, so the order
 * and the times of the calls matter. The static routines that smooth and cluster cursor samples
 * need no model and run on short hand-made lists.
 */
#include "editing/PreviewZoomState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace qv;
using platform::Point;
using platform::Size;

namespace {

// The part of a trimmer model the preview's zoom state reads.
struct FakeModel : ZoomPreviewSource {
    std::vector<ZoomSegment> segments;
    std::optional<RecordingMetadata> loaded;
    bool scrubbing = false;
    mutable int scrubbingReads = 0;

    std::span<const ZoomSegment> zoomSegments() const override { return segments; }
    // An empty `loaded` is handed out as null, which is how the tests without metadata reach the
    // state.
    const RecordingMetadata* metadata() const override { return loaded ? &*loaded : nullptr; }
    bool isScrubbing() const override
    {
        ++scrubbingReads;
        return scrubbing;
    }
};

// A manual segment at level 2 looking at `focus`. One from 2 to 5 s is fully zoomed by 3 s, so the
// tests can expect exactly 2 there.
ZoomSegment fixedAt(double start, double end, Point focus)
{
    return ZoomSegment(start, end, 2, 0.5, 0.5, EasingFunction::easeInOut, 0.75, 0.06,
        ZoomSegmentMode::manual, focus);
}

RecordingMetadata metadataWith(std::vector<CursorPosition> samples)
{
    RecordingMetadata metadata;
    metadata.cursorPositions = std::move(samples);
    return metadata;
}

void expectNear(Point actual, Point expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

const Size kPreview { 960, 540 };

} // namespace

TEST(PreviewZoomState, KeepsItsCacheUntilInvalidated)
{
    FakeModel model;
    model.segments = { fixedAt(2, 5, { 0.3, 0.3 }) };
    PreviewZoomState state(model);
    EXPECT_FALSE(state.hasCache());
    const PreviewZoomState::ZoomState zoomed = state.segmentZoomStateCached(3);
    EXPECT_DOUBLE_EQ(zoomed.scale, 2);
    expectNear(zoomed.center, { 0.3, 0.3 });
    EXPECT_TRUE(state.hasCache());

    // An edit that does not invalidate leaves the preview on the old list.
    model.segments = { fixedAt(2, 5, { 0.7, 0.7 }) };
    // segmentZoomStateCached() filled the cache and zoomCameraFrame() reads the same one, so the
    // old focus comes back here.
    expectNear(state.zoomCameraFrame(3, kPreview).center, { 0.3, 0.3 });
    state.invalidate();
    expectNear(state.zoomCameraFrame(3, kPreview).center, { 0.7, 0.7 });

    // No segments: exactly the identity frame, at any preview size.
    model.segments.clear();
    state.invalidate();
    EXPECT_EQ(state.zoomCameraFrame(3, kPreview), ZoomCameraFrame::identity());
    EXPECT_EQ(state.segmentZoomStateCached(3), (PreviewZoomState::ZoomState {}));
}

TEST(PreviewZoomState, DropCacheKeepsTheEnginesSprings)
{
    FakeModel model;
    model.segments = { fixedAt(2, 5, { 0.3, 0.3 }) };
    PreviewZoomState state(model);
    // The target rests at 2 for these frames, 1/60 s apart: the springs start on it and stay, so
    // the next frame is exactly 2.
    for (int k = 0; k < 30; ++k)
        state.zoomCameraFrame(3 + k / 60.0, kPreview, true);
    ASSERT_DOUBLE_EQ(state.zoomCameraFrame(3.5, kPreview, true).scale, 2);

    // Segments gone: after dropCache the springs move toward the identity frame...
    model.segments.clear();
    state.dropCache();
    // The target is now 1. Springs that kept their state have covered less than a tenth of the way
    // down from 2; a reset engine would return 1 at once.
    const ZoomCameraFrame easing = state.zoomCameraFrame(3.5 + 1 / 60.0, kPreview, true);
    EXPECT_GT(easing.scale, 1.9);
    EXPECT_LT(easing.scale, 2);
    // ...while invalidate() resets the engine, whose first smoothed frame is its target.
    state.invalidate();
    EXPECT_EQ(state.zoomCameraFrame(3.6, kPreview, true), ZoomCameraFrame::identity());
}

TEST(PreviewZoomState, SmoothsOnlyWhilePlayingAndNotScrubbing)
{
    FakeModel model;
    model.segments = { fixedAt(2, 5, { 0.3, 0.3 }) };
    model.segments[0].easeIn = 0; // a step at 2 s
    struct Case {
        bool playing, scrubbing, smoothed;
        int reads;
    };
    // `reads` counts isScrubbing() calls in one frame: the flag is not asked for unless the
    // preview is playing.
    const Case cases[] = {
        { false, false, false, 0 },
        { false, true, false, 0 },
        { true, true, false, 1 },
        { true, false, true, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playing << c.scrubbing);
        PreviewZoomState state(model);
        model.scrubbing = c.scrubbing;
        // Starts the springs at scale 1, just before the step. Without this frame the one at 2 s
        // would be the engine's first, which equals its target, and smoothing would not show.
        state.zoomCameraFrame(1.99, kPreview, c.playing);
        model.scrubbingReads = 0;
        const ZoomCameraFrame frame = state.zoomCameraFrame(2, kPreview, c.playing);
        EXPECT_EQ(frame.scale != 2, c.smoothed);
        EXPECT_EQ(model.scrubbingReads, c.reads);
    }
}

TEST(PreviewZoomState, MetadataSamplesAndTheirOrder)
{
    // Without metadata a fixed focus still zooms there; a following segment uses the middle.
    FakeModel model;
    ZoomSegment follow(2, 5);
    follow.followCursor = true;
    model.segments = { fixedAt(0.5, 1.5, { 0.3, 0.3 }), follow };
    PreviewZoomState state(model);
    expectNear(state.segmentZoomStateCached(1).center, { 0.3, 0.3 });
    expectNear(state.segmentZoomStateCached(4).center, { 0.5, 0.5 });

    // With samples the following segment looks where the cursor was when it started.
    std::vector<CursorPosition> samples;
    // Sample 60 falls at 2 s, where the following segment starts, with x = 0.2 + 60 / 1000 = 0.26.
    // The query at 3 s expects that place, not the 0.29 of sample 90.
    for (int i = 0; i < 300; ++i)
        samples.push_back(CursorPosition(i / 30.0, { 0.2 + i / 1000.0, 0.6 }));
    model.loaded = metadataWith(samples);
    state.invalidate();
    expectNear(state.segmentZoomStateCached(3).center, { 0.26, 0.6 }, 1e-9);

    // The same records in another order give the same frames.
    std::mt19937 random(3);
    FakeModel shuffled = model;
    std::shuffle(shuffled.segments.begin(), shuffled.segments.end(), random);
    std::shuffle(
        shuffled.loaded->cursorPositions.begin(), shuffled.loaded->cursorPositions.end(), random);
    PreviewZoomState other(shuffled);
    // Puts both states on a fresh engine, so that the springs start level.
    state.invalidate();
    // Eight seconds at 60 frames a second run past the ends of both segments. The springs would
    // carry a difference on into later frames, so the test stops at the first.
    for (int k = 0; k < 8 * 60; ++k) {
        const double t = k / 60.0;
        ASSERT_EQ(
            state.zoomCameraFrame(t, kPreview, true), other.zoomCameraFrame(t, kPreview, true))
            << t;
    }

    // A fresh engine per static query: nothing carries over.
    EXPECT_EQ(PreviewZoomState::segmentZoomState(3, model.segments, samples),
        state.segmentZoomStateCached(3));
    EXPECT_EQ(PreviewZoomState::segmentZoomState(3, {}), (PreviewZoomState::ZoomState {}));
}

TEST(PreviewZoomState, CursorSmoothingToDwellClusters)
{
    ZoomSegment segment(0, 5);
    const std::vector<CursorPosition> one { CursorPosition(0, { 0.2, 0.2 }) };
    EXPECT_EQ(PreviewZoomState::smoothCursorPositions(one, segment), one);
    ZoomSegment still = segment;
    still.panSmoothing = 0;
    // The last two samples share a timestamp, so the smoothing also meets an interval of zero.
    const std::vector<CursorPosition> few { CursorPosition(0, { 0.2, 0.2 }),
        CursorPosition(0.1, { 0.4, 0.2 }), CursorPosition(0.1, { 0.5, 0.2 }) };
    EXPECT_EQ(PreviewZoomState::smoothCursorPositions(few, still), few);
    const auto smoothed = PreviewZoomState::smoothCursorPositions(few, segment);
    ASSERT_EQ(smoothed.size(), few.size());
    EXPECT_EQ(smoothed[0], few[0]);
    for (std::size_t i = 1; i < few.size(); ++i) {
        EXPECT_EQ(smoothed[i].timestamp, few[i].timestamp);
        EXPECT_NE(smoothed[i].id, few[i].id);
    }

    // Dwell at A, a visit to B shorter than the required dwell (0.18 s here), back to A; then
    // a long stay at B. The output stays near A through the short visit and settles at B.
    const Point a { 0.2, 0.2 }, b { 0.8, 0.8 };
    std::vector<CursorPosition> path;
    double t = 0;
    // `t` is shared between the calls, so each stay goes on where the last one ended, at 60
    // samples a second.
    const auto stay = [&](Point p, double seconds) {
        for (double end = t + seconds; t < end; t += 1 / 60.0)
            path.push_back(CursorPosition(t, p));
    };
    stay(a, 1);
    stay(b, 0.08);
    // The size before the return is added, and so the index of the first sample back at A.
    const std::size_t shortVisitEnd = path.size();
    stay(a, 1);
    const std::size_t backAtA = path.size();
    stay(b, 3);
    const auto output = PreviewZoomState::smoothCursorPositions(path, segment);
    double farthest = 0;
    for (std::size_t i = 0; i < backAtA; ++i)
        farthest = std::max(farthest, PreviewZoomState::distance(output[i].position, a));
    // A and B are 0.6 · √2 ≈ 0.85 apart, so 0.03 allows a slight drift but no real move toward B.
    EXPECT_LT(farthest, 0.03) << "the short visit moved the anchor";
    EXPECT_LT(PreviewZoomState::distance(output.back().position, b), 0.03);
    // The cursor is exactly at A again in this sample, yet the output is still off it: the visit
    // did leave a trace.
    EXPECT_GT(PreviewZoomState::distance(output[shortVisitEnd].position, a), 0.0);
}

TEST(PreviewZoomState, ClustersAndSmallRoutines)
{
    const auto at = [](std::vector<double> xs) {
        std::vector<CursorPosition> samples;
        for (double x : xs)
            samples.push_back(CursorPosition(samples.size() * 0.1, { x, 0.5 }));
        return samples;
    };
    // Two samples stay two centres although they lie well within the radius of 0.1; three equal
    // ones merge.
    const auto two = PreviewZoomState::focusClusters(at({ 0.5, 0.51 }), 0.1);
    EXPECT_EQ(two, (std::vector<Point> { { 0.5, 0.5 }, { 0.51, 0.5 } }));
    EXPECT_EQ(PreviewZoomState::focusClusters(at({ 0.5, 0.5, 0.5 }), 0.1),
        (std::vector<Point> { { 0.5, 0.5 } }));
    // Each sample meets the running centre: 0, +r, −r give clusters at +r/2 and at −r.
    const auto line = PreviewZoomState::focusClusters(at({ 0.5, 0.6, 0.4 }), 0.1);
    ASSERT_EQ(line.size(), 2u);
    expectNear(line[0], { 0.55, 0.5 });
    expectNear(line[1], { 0.4, 0.5 });

    // An empty list also gives 0, so the index alone does not say that a centre exists.
    EXPECT_EQ(PreviewZoomState::nearestClusterIndex({ 0.5, 0.5 }, {}), 0u);
    const std::vector<Point> centers { { 0.4, 0.5 }, { 0.6, 0.5 }, { 0.52, 0.5 } };
    EXPECT_EQ(PreviewZoomState::nearestClusterIndex({ 0.5, 0.5 }, centers), 2u);
    // Both centres are exactly 0.25 away, and the first one wins.
    const std::vector<Point> tie { { 0.25, 0.5 }, { 0.75, 0.5 } };
    EXPECT_EQ(PreviewZoomState::nearestClusterIndex({ 0.5, 0.5 }, tie), 0u);

    const auto pair = at({ 0.1, 0.9 });
    EXPECT_EQ(PreviewZoomState::applySecondPassSmoothing(pair, 0.05), pair);
    const auto three = at({ 0.1, 0.9, 0.3 });
    // A constant of 0 gives each new sample the full weight, so the positions stay, but the later
    // records still get new ids.
    const auto unfiltered = PreviewZoomState::applySecondPassSmoothing(three, 0);
    for (std::size_t i = 0; i < three.size(); ++i) {
        EXPECT_NEAR(unfiltered[i].position.x, three[i].position.x, 1e-15);
        EXPECT_NEAR(unfiltered[i].position.y, three[i].position.y, 1e-15);
    }
    EXPECT_NE(unfiltered[2].id, three[2].id);
    const auto filtered = PreviewZoomState::applySecondPassSmoothing(three, 0.1);
    // Interval and constant are both 0.1, so the weight is 0.1 / (0.1 + 0.1) = 0.5 and x goes
    // halfway from 0.1 to 0.9.
    EXPECT_DOUBLE_EQ(filtered[1].position.x, 0.1 + 0.8 * 0.5);

    EXPECT_DOUBLE_EQ(PreviewZoomState::smoothingAlpha(0.1, 0.1), 0.5);
    EXPECT_DOUBLE_EQ(PreviewZoomState::smoothingAlpha(0.1, 0), 1);
    // A negative interval gets weight 0; the bare quotient −1 / (−1 + 0.1) would exceed 1.
    EXPECT_DOUBLE_EQ(PreviewZoomState::smoothingAlpha(-1, 0.1), 0);
    EXPECT_DOUBLE_EQ(PreviewZoomState::zoomClamp01(1.5), 1);
    EXPECT_DOUBLE_EQ(PreviewZoomState::easeOutQuad(0.5), 0.75);
    // The factor is not limited here: 1 + (3 − 1) · 1.5 = 4 lies beyond the end value.
    EXPECT_DOUBLE_EQ(PreviewZoomState::zoomLerp(1, 3, 1.5), 4);
}

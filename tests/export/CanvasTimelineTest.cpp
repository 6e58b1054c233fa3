// The export's frames asked for in any order, as the trimmer's preview asks for them: each the
// compositor's own frame, its zoom smoothed and following the cursor as the export stepped it
// from the start, where the screen, the cursor and the camera lie; the plain export's frame, its
// keyframe zoom about the centred picture; the zoom's replay kept through a change of look
// that does not move it; and, after an edit of the zoom segments, the export's zoom again,
// replayed only where the edit reaches.

#include "export/CanvasTimeline.h"
#include "export/ExportZoom.h"
#include "export/ExportZoomTimeline.h"
#include "export/RoundedCameraCompositor.h"
#include "export/ScreenZoom.h"
#include "export/VideoLayerInstruction.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace qv;

namespace {

constexpr double kSeconds = 9;

// Two segments near enough to be joined by a pan, a third alone; the cursor sweeps back and
// forth across the screen, so that the followed focus moves, and clicks.
RoundedCameraCompositorSettings busyLook()
{
    RoundedCameraCompositorSettings look;
    std::vector<CursorPosition> samples;
    for (int i = 0; i <= int(kSeconds * 30); ++i) {
        const double t = i / 30.0;
        samples.emplace_back(
            t, platform::Point { 0.5 + 0.45 * std::sin(t * 2.1), 0.5 + 0.4 * std::cos(t * 1.3) });
    }
    look.cursorPositions = std::move(samples);
    look.clickEvents.emplace_back(2.0, platform::Point { 0.3, 0.3 }, ClickType::leftClick);
    ZoomSegment a(1.0, 2.5, 2.0, 0.4, 0.4);
    a.followCursor = true;
    ZoomSegment b(3.2, 4.0, 2.5, 0.3, 0.5);
    b.followCursor = true;
    ZoomSegment c(6.5, 7.5, 1.8, 0.8, 0.8);
    c.focusPoint = platform::Point { 0.2, 0.8 };
    look.zoomSegments = { a, b, c };
    look.backgroundEnabled = true;
    look.cameraNaturalSize = { 480, 360 };
    return look;
}

void expectNear(const platform::Rect& actual, const QRectF& expected, const char* what, int frame)
{
    EXPECT_NEAR(actual.x, expected.x(), 1e-6) << what << " of frame " << frame;
    EXPECT_NEAR(actual.y, expected.y(), 1e-6) << what << " of frame " << frame;
    EXPECT_NEAR(actual.width, expected.width(), 1e-6) << what << " of frame " << frame;
    EXPECT_NEAR(actual.height, expected.height(), 1e-6) << what << " of frame " << frame;
}

} // namespace

TEST(CanvasTimeline, GivesEachFrameAskedInAnyOrderTheCompositorsPlanOfIt)
{
    const platform::Size render { 640, 360 };
    for (const bool stacked : { false, true }) {
        SCOPED_TRACE(stacked ? "vertical stack" : "standard");
        RoundedCameraCompositorSettings look = busyLook();
        look.verticalStack = stacked;
        const platform::Size output = stacked ? platform::Size { 640, 640 * 16.0 / 9 } : render;

        // The export: every frame in order.
        RoundedCameraCompositor compositor(look, output);
        const QImage screen(640, 360, QImage::Format_RGB32), camera(480, 360, QImage::Format_RGB32);
        const int frames = int(kSeconds * 60);
        std::vector<CompositorFramePlan> plans;
        for (int i = 0; i < frames; ++i)
            plans.push_back(compositor.plan(i, ExportZoom::frameTime(i), screen, camera));

        CanvasTimeline timeline({ look, output, { 640, 360 }, platform::Size { 480, 360 }, true });
        // The last frame first, then back and forth: backwards, repeated and far jumps.
        std::vector<int> order { frames - 1, 0, 75, 74, 74, 200, 130, 131, 400, 90, 259, 260 };
        std::mt19937 random(7);
        for (int i = 0; i < 60; ++i)
            order.push_back(int(random() % frames));
        std::int64_t mostStepped = 0; // for one answer, but the first
        for (const int i : order) {
            // A time inside the frame: the frame that shows it.
            const std::int64_t stepped = timeline.zoom().framesStepped();
            const CanvasLayout layout = timeline.at(ExportZoom::frameTime(i) + 0.004);
            if (i != order.front())
                mostStepped = std::max(mostStepped, timeline.zoom().framesStepped() - stepped);
            else
                EXPECT_LT(timeline.zoom().framesStepped(), frames) << "calm stretches passed over";
            const CompositorFramePlan& plan = plans[std::size_t(i)];
            if (stacked) {
                ASSERT_EQ(layout.kind, CanvasLayout::Kind::verticalStack);
                expectNear(layout.screenPane.target, plan.screenPane.target, "screen pane", i);
                expectNear(layout.screenPane.pane, plan.screenPane.pane, "pane", i);
            } else {
                ASSERT_EQ(layout.kind, CanvasLayout::Kind::standard);
                expectNear(layout.screen, plan.screenRect, "screen", i);
                ASSERT_TRUE(layout.camera && plan.cameraOverlay) << i;
                expectNear(layout.camera->frame, plan.cameraOverlay->frame, "camera", i);
            }
            ASSERT_EQ(layout.cursor.has_value(), plan.cursor.has_value()) << i;
            if (layout.cursor) {
                EXPECT_EQ(int(std::floor(layout.cursor->tip.x)), plan.cursor->pixel.x()) << i;
                EXPECT_EQ(int(std::floor(layout.cursor->tip.y)), plan.cursor->pixel.y()) << i;
            }
        }
        // Later answers start from a state kept on the way: a second's frames or two at most.
        EXPECT_LE(mostStepped, 120);
    }
}

TEST(CanvasTimeline, ThePlainExportZoomsItsCentredPictureAsItsLayerDoes)
{
    // A 1:1 output of a 16:9 screen without the compositor: the keyframe zoom on the layer.
    RoundedCameraCompositorSettings look;
    look.zoomKeyframes = { ZoomKeyframe(1.0, { 0.7, 0.4 }, 2.0, 0.5) };
    const platform::Size render { 640, 640 }, natural { 640, 360 };
    VideoLayerInstruction layer;
    ExportZoom::applyZoomKeyframes(layer, look.zoomKeyframes, {}, 3, render, natural);
    CanvasTimeline timeline({ look, render, natural, std::nullopt, false });
    for (const double t : { 0.2, 0.75, 1.5, 2.9 }) {
        const AffineTransform m = layer.transformAt(t);
        expectNear(timeline.at(t).screen,
            QRectF(m.tx, m.ty, natural.width * m.a, natural.height * m.d), "screen", int(t * 60));
    }
}

TEST(CanvasTimeline, KeepsItsZoomThroughChangesThatDoNotMoveIt)
{
    const RoundedCameraCompositorSettings look = busyLook();
    const platform::Size render { 640, 360 }, natural { 640, 360 };
    CanvasTimeline first({ look, render, natural, std::nullopt, true });
    const CanvasLayout before = first.at(7.0);
    const std::int64_t stepped = first.zoom().framesStepped();
    ASSERT_GT(stepped, 0);

    // Another padding: the same zoom, its replay carried over, the screen where the padding puts
    // it.
    RoundedCameraCompositorSettings padded = look;
    padded.videoPadding = 40;
    CanvasTimeline second({ padded, render, natural, std::nullopt, true }, &first);
    const CanvasLayout after = second.at(7.0);
    EXPECT_EQ(second.zoom().framesStepped(), stepped) << "nothing replayed";
    EXPECT_EQ(after.zoom, before.zoom);
    EXPECT_NE(after.screen, before.screen);

    // A segment moved, or another output size: replayed from the start.
    RoundedCameraCompositorSettings moved = look;
    moved.zoomSegments[2].startTime = 6.0;
    CanvasTimeline third({ moved, render, natural, std::nullopt, true }, &second);
    EXPECT_NE(&third.zoom(), &second.zoom());
    EXPECT_NE(third.at(7.0).zoom, before.zoom);
    CanvasTimeline fourth({ look, { 640, 640 }, natural, std::nullopt, true }, &second);
    EXPECT_NE(&fourth.zoom(), &second.zoom());
}

namespace {

constexpr double kLongSeconds = 90;

// A segment every 6 s, 2 to 3 s long: every other one follows the cursor, pairs 11 s apart
// close enough to be joined by a pan; the cursor sweeps as in busyLook().
RoundedCameraCompositorSettings longLook()
{
    RoundedCameraCompositorSettings look;
    std::vector<CursorPosition> samples;
    for (int i = 0; i <= int(kLongSeconds * 30); ++i) {
        const double t = i / 30.0;
        samples.emplace_back(
            t, platform::Point { 0.5 + 0.45 * std::sin(t * 0.7), 0.5 + 0.4 * std::cos(t * 0.4) });
    }
    look.cursorPositions = std::move(samples);
    for (int i = 0; i < 14; ++i) {
        const double start = 3 + i * 6 - (i % 4 == 1 ? 2.5 : 0);
        ZoomSegment segment(start, start + 2 + (i % 3) * 0.5, 1.5 + (i % 3) * 0.5);
        segment.followCursor = i % 2 == 0;
        look.zoomSegments.push_back(segment);
    }
    return look;
}

// The export's zoom of every frame: stepped in order from the first.
std::vector<ZoomState> exportZoom(
    const RoundedCameraCompositorSettings& look, platform::Size render)
{
    ScreenZoom zoom(look, render);
    std::vector<ZoomState> frames;
    for (int i = 0; i < int(kLongSeconds * 60); ++i)
        frames.push_back(zoom.step(ExportZoom::frameTime(i)));
    return frames;
}

} // namespace

TEST(CanvasTimeline, AfterAnEditOfTheSegmentsGivesTheExportsZoomReplayingOnlyWhereTheEditReaches)
{
    const platform::Size render { 640, 360 };
    const int frames = int(kLongSeconds * 60);
    const RoundedCameraCompositorSettings base = longLook();
    const auto lastSegment = base.zoomSegments.size() - 1;
    struct Edit {
        const char* what;
        std::function<void(std::vector<ZoomSegment>&)> apply;
        int shown; // the frame shown as the edit is made, answered first
        // The most frames its first answer may step one by one (the edit's reach and a second).
        std::int64_t mostStepped;
    };
    const std::vector<Edit> edits {
        { "a late segment's level", [&](auto& s) { s[lastSegment].zoomLevel = 2.7; }, 85 * 60,
            10 * 60 },
        { "a late segment's start, shown before it",
            [&](auto& s) { s[lastSegment].startTime -= 0.4; }, 70 * 60, 60 },
        { "an early segment's ease out, shown at the end", [](auto& s) { s[1].easeOut = 1.6; },
            frames - 1, 20 * 60 },
        { "a segment added between two joined ones",
            [](auto& s) {
                ZoomSegment added(s[5].endTime + 0.2, s[5].endTime + 0.9, 2.2);
                s.push_back(added);
            },
            60 * 60, 35 * 60 },
        { "a segment removed", [](auto& s) { s.erase(s.begin() + 8); }, 55 * 60, 15 * 60 },
        { "two segments given in another order", [](auto& s) { std::swap(s[2], s[3]); }, frames - 1,
            60 },
        { "a segment moved before all others", [](auto& s) { s[9].startTime = 0.5; }, frames / 2,
            frames },
        { "a segment whose end is no number",
            [](auto& s) { s[6].endTime = std::numeric_limits<double>::quiet_NaN(); }, 40 * 60,
            frames },
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        // Before the edit: the preview has shown the whole recording.
        auto before = std::make_shared<RoundedCameraCompositorSettings>(base);
        ExportZoomTimeline learnt(before, render);
        learnt.at(frames - 1);

        auto after = std::make_shared<RoundedCameraCompositorSettings>(base);
        edit.apply(after->zoomSegments);
        const std::vector<ZoomState> expected = exportZoom(*after, render);
        ExportZoomTimeline edited(after, render, learnt);
        std::vector<int> order { edit.shown, edit.shown - 1, frames - 1, 0, 600, 4000 };
        std::mt19937 random(11);
        for (int i = 0; i < 80; ++i)
            order.push_back(int(random() % frames));
        for (const int i : order) {
            const std::int64_t stepped = edited.framesStepped();
            ASSERT_EQ(edited.at(i), expected[std::size_t(i)]) << "frame " << i;
            if (i == edit.shown) {
                EXPECT_LE(edited.framesStepped() - stepped, edit.mostStepped);
            }
        }
        // A second edit made on the first, before the first replayed past its change.
        auto again = std::make_shared<RoundedCameraCompositorSettings>(*after);
        again->zoomSegments.front().zoomLevel = 1.3;
        ExportZoomTimeline edited2(again, render, ExportZoomTimeline(after, render, learnt));
        const std::vector<ZoomState> expected2 = exportZoom(*again, render);
        for (const int i : { frames - 1, edit.shown, 30, frames / 3 })
            ASSERT_EQ(edited2.at(i), expected2[std::size_t(i)]) << "frame " << i;
    }
}

// The compositor's geometry with the numbers its drawing stages are specified by: padded
// screen, zoom, placement, camera frame and scale, vertical stack panes, cursor content.

#include "export/CompositorGeometry.h"
#include "export/RoundedCameraCompositorSettings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using platform::Rect;
using platform::Size;

namespace {

// Checks each side with EXPECT, so one failing side does not hide the others. The tolerance of
// 1e-3 leaves room for expected values written with only four decimals, such as 213.3333.
void expectRect(const Rect& actual, const Rect& expected, double tolerance = 1e-3)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.width, expected.width, tolerance);
    EXPECT_NEAR(actual.height, expected.height, tolerance);
}

// The eases lie outside the span: easeIn runs up to the start and easeOut runs on from the end.
// Segment (2, 5, 0.5, 0.5) therefore affects the camera from 1.5 to 5.5.
ZoomSegment segment(double start, double end, double easeIn, double easeOut)
{
    ZoomSegment s;
    s.startTime = start;
    s.endTime = end;
    s.easeIn = easeIn;
    s.easeOut = easeOut;
    return s;
}

} // namespace

TEST(CompositorSettings, StartWithTheDefaultsAndEachExportKeepsItsOwnCopy)
{
    // The shared record outlives a single test, so it is reset before the defaults are read and
    // again at the end. Without this, the result would depend on which tests ran earlier in the
    // process.
    RoundedCameraCompositorSettings::resetShared();
    const auto initial = RoundedCameraCompositorSettings::shared();
    EXPECT_EQ(initial.cameraNaturalSize, (Size { 1920, 1080 }));
    EXPECT_EQ(initial.videoPadding, 120.0);
    EXPECT_EQ(initial.videoCornerRadius, 28.0);
    EXPECT_EQ(initial.screenShadowOpacity, 0.4);
    EXPECT_EQ(initial.screenShadowRadius, 30.0);
    EXPECT_EQ(initial.screenShadowOffsetY, 10.0);
    EXPECT_EQ(initial.cameraShadowOpacity, 0.4);
    EXPECT_EQ(initial.cameraShadowRadius, 12.0);
    EXPECT_TRUE(initial.zoomSegments.empty() && initial.cursorPositions.empty());
    EXPECT_FALSE(initial.backgroundSettings.has_value());
    EXPECT_FALSE(initial.backgroundEnabled || initial.verticalStack);
    EXPECT_EQ(initial.originalVideoSize, (Size { 0, 0 }));

    // A first export's copy is not changed by a second export's writes.
    const auto first = RoundedCameraCompositorSettings::writeShared([](auto& s) {
        s.verticalStack = true;
        s.videoPadding = 40;
    });
    const auto second
        = RoundedCameraCompositorSettings::writeShared([](auto& s) { s.videoPadding = 80; });
    EXPECT_EQ(first.videoPadding, 40);
    EXPECT_EQ(second.videoPadding, 80);
    EXPECT_TRUE(second.verticalStack); // left from the earlier export, as the record keeps it
    RoundedCameraCompositorSettings::resetShared();
}

TEST(CompositorGeometry, PadsTheScreenByTheOutputHeightAndLimitsTheRadius)
{
    // The padding is scaled by output height / 1080. Here 1080 - 2 × 120 leaves 840 lines, 840 ×
    // 16 / 9 gives the width 1493.33, and half of the remaining width puts x at 213.33. At 2160
    // lines both padding and radius double, to 240 and 56.
    auto padded = CompositorGeometry::paddedScreen({ 1920, 1080 }, { 1920, 1080 }, 120, 28);
    ASSERT_TRUE(padded);
    expectRect(padded->frame, { 213.3333, 120, 1493.3333, 840 });
    EXPECT_DOUBLE_EQ(padded->cornerRadius, 28);
    padded = CompositorGeometry::paddedScreen({ 3840, 2160 }, { 1920, 1080 }, 120, 28);
    ASSERT_TRUE(padded);
    EXPECT_DOUBLE_EQ(padded->frame.y, 240);
    EXPECT_DOUBLE_EQ(padded->cornerRadius, 56);
    // No room: the picture goes unpadded; a radius beyond half the side is limited.
    EXPECT_FALSE(CompositorGeometry::paddedScreen({ 1920, 1080 }, { 1920, 1080 }, 540, 28));
    // A portrait output runs out of width first: 303.75 scaled by 1920 / 1080 is 540 a side, which
    // uses up all 1080 pixels. The next case has a source without width, so there is no aspect to
    // fit.
    EXPECT_FALSE(
        CompositorGeometry::paddedScreen({ 1080, 1920 }, { 1920, 1080 }, 540 * 1080.0 / 1920, 28));
    EXPECT_FALSE(CompositorGeometry::paddedScreen({ 1920, 1080 }, { 0, 1080 }, 120, 28));
    padded = CompositorGeometry::paddedScreen({ 1920, 1080 }, { 1920, 1080 }, 120, 5000);
    ASSERT_TRUE(padded);
    // Half the shorter side of the padded frame, 840 / 2.
    EXPECT_DOUBLE_EQ(padded->cornerRadius, 420);
    // A radius that is not a number or is negative becomes 0, so the corners are square.
    EXPECT_EQ(CompositorGeometry::limitedRadius(std::nan(""), 10, 10), 0);
    EXPECT_EQ(CompositorGeometry::limitedRadius(-3, 10, 10), 0);
}

TEST(CompositorGeometry, ZoomsAboutACentreHeldInsideTheOutput)
{
    const Size render { 1920, 1080 };
    struct Case {
        ZoomState zoom;
        platform::Point origin; // where (0, 0) goes
        platform::Point pivot; // stays in the middle
    } cases[] = {
        { { 2, { 0.5, 0.5 } }, { -960, -540 }, { 960, 540 } },
        { { 2, { 0.1, 0.9 } }, { 0, 0 }, { 480, 270 } }, // held to (0.25, 0.75)
        { { 1.001, { 0.1, 0.1 } }, { 0, 0 }, { 960, 540 } },
        { { std::nan(""), { 0.1, 0.1 } }, { 0, 0 }, { 960, 540 } },
    };
    for (const auto& c : cases) {
        const ScaleTransform t = CompositorGeometry::zoomTransform(c.zoom, render);
        EXPECT_NEAR(t.map({ 0, 0 }).x, c.origin.x, 1e-9);
        EXPECT_NEAR(t.map({ 0, 0 }).y, c.origin.y, 1e-9);
        if (c.zoom.isZoomed()) {
            EXPECT_NEAR(t.map(c.pivot).x, 960, 1e-9);
            EXPECT_NEAR(t.map(c.pivot).y, 540, 1e-9);
        }
    }
    // Just above the threshold: 1.001 still counts as no zoom, 1.0011 already scales.
    EXPECT_TRUE(CompositorGeometry::zoomTransform({ 1.0011, { 0.5, 0.5 } }, render).scale > 1);
}

TEST(CompositorGeometry, FitsAndFillsIntoATarget)
{
    // Filling takes the larger of the two scales, here 1, and lets 420 pixels hang over on either
    // side. Fitting takes the smaller, 0.5625, and centres the 607.5 lines.
    expectRect(CompositorGeometry::placement(
                   { 1920, 1080 }, { 0, 0, 1080, 1080 }, ImageFillMode::aspectFill),
        { -420, 0, 1920, 1080 });
    expectRect(CompositorGeometry::placement(
                   { 1920, 1080 }, { 0, 0, 1080, 1080 }, ImageFillMode::aspectFit),
        { 0, 236.25, 1080, 607.5 });
    // A picture without width counts as one pixel wide.
    EXPECT_NEAR(
        CompositorGeometry::placement({ 0, 10 }, { 0, 0, 10, 10 }, ImageFillMode::aspectFit).width,
        1, 1e-9);
}

TEST(CompositorGeometry, PlacesAndShrinksTheCamera)
{
    const auto defaults = CameraExportSettings::defaultSettings();
    // The frame's top, 657.6 + 422.4, lies exactly on the output's upper edge at 1080.
    expectRect(CompositorGeometry::cameraFrame({ 1920, 1080 }, defaults, { 1280, 720 }, 1),
        { 1420.8, 657.6, 422.4, 422.4 });
    EXPECT_NEAR(
        CompositorGeometry::cameraCornerRadius(422.4, 422.4, CameraShape::squircle), 92.928, 1e-9);
    // The shrink keeps the top right corner: 1564.416 + 278.784 equals 1420.8 + 422.4, and the top
    // stays at 1080.
    expectRect(CompositorGeometry::cameraFrame({ 1920, 1080 }, defaults, { 1280, 720 }, 0.66),
        { 1564.416, 801.216, 278.784, 278.784 });
    // Toward the bottom left for a camera near that corner.
    auto lower = defaults;
    // The normalized centre counts y from the top, so 0.8 is low in the picture, while the frame's
    // y counts from the bottom.
    lower.centerNormalized = { 0.2, 0.8 };
    const Rect full = CompositorGeometry::cameraFrame({ 1920, 1080 }, lower, {}, 1);
    const Rect small = CompositorGeometry::cameraFrame({ 1920, 1080 }, lower, {}, 0.5);
    EXPECT_DOUBLE_EQ(small.x, full.x);
    EXPECT_DOUBLE_EQ(small.y, full.y);
    // A rectangle takes the camera's own aspect.
    auto rectangle = defaults;
    rectangle.shape = CameraShape::rectangle;
    const Rect wide = CompositorGeometry::cameraFrame({ 1920, 1080 }, rectangle, { 1280, 720 }, 1);
    EXPECT_NEAR(wide.width / wide.height, 16.0 / 9, 1e-9);
    // The radii follow the shorter side, 10: half of it for a circle, 0.12 of it for a rounded
    // rectangle, none for a rectangle.
    EXPECT_EQ(CompositorGeometry::cameraCornerRadius(10, 20, CameraShape::circle), 5);
    EXPECT_NEAR(
        CompositorGeometry::cameraCornerRadius(10, 20, CameraShape::roundedRect), 1.2, 1e-12);
    EXPECT_EQ(CompositorGeometry::cameraCornerRadius(10, 20, CameraShape::rectangle), 0);

    const ZoomSegment one[] = { segment(2, 5, 0.5, 0.5) };
    struct {
        // The full shrink holds from start to end, both included. Halfway through either ease the
        // scale is 1 - 0.34 × 0.5 = 0.83.
        double t, scale;
    } times[] = { { 1.4, 1 }, { 1.75, 0.83 }, { 2, 0.66 }, { 5, 0.66 }, { 5.25, 0.83 }, { 5.5, 1 },
        { 6, 1 } };
    for (const auto& c : times)
        EXPECT_NEAR(CompositorGeometry::cameraScaleAtTime(c.t, one, 0.66), c.scale, 1e-9) << c.t;
    // One segment holding, another halfway into its ease-in.
    const ZoomSegment two[] = { segment(2, 5, 0.5, 0.5), segment(3.5, 6, 1, 0.5) };
    // Overlapping segments are averaged by weight rather than multiplied or replaced. The holding
    // one counts 1, the half-eased one 0.25, which gives 0.694.
    EXPECT_NEAR(
        CompositorGeometry::cameraScaleAtTime(3, two, 0.66), (0.66 * 1 + 0.83 * 0.25) / 1.25, 1e-9);
    // A segment starting before its ease-in could finish steps to the shrink at its start.
    const ZoomSegment early[] = { segment(0.3, 2, 0.5, 0.5) };
    // The ease-in would have to begin at -0.2. It is counted from 0 over its full 0.5 s instead,
    // so at 0.299 it has covered only 0.598 of its time.
    EXPECT_NEAR(CompositorGeometry::cameraScaleAtTime(0.299, early, 0.66),
        1 - 0.34 * CompositorGeometry::cinematicEase(0.299 / 0.5), 1e-9);
    // Without segments the camera keeps its full size.
    EXPECT_EQ(CompositorGeometry::cameraScaleAtTime(1, {}, 0.66), 1);
}

TEST(CompositorGeometry, StacksThePanesAndPlacesTheCursorContent)
{
    // The camera takes the upper 0.35 of the height, 672 of 1920 lines, and each pane is inset by
    // 4 on every side: 672 - 8 = 664. The gap between the panes is thus 8.
    auto panes = CompositorGeometry::verticalStackPanes({ 1080, 1920 });
    expectRect(panes.camera, { 4, 1252, 1072, 664 });
    expectRect(panes.screen, { 4, 4, 1072, 1240 });
    EXPECT_DOUBLE_EQ(panes.cornerRadius, 16);
    panes = CompositorGeometry::verticalStackPanes({ 2160, 3840 });
    expectRect(panes.camera, { 8, 2504, 2144, 1328 });
    // Inset and radius scale with height / 1920 even in a landscape output: 0.5625 turns 4 into
    // 2.25 and 16 into 9.
    panes = CompositorGeometry::verticalStackPanes({ 1920, 1080 });
    expectRect(panes.camera, { 2.25, 704.25, 1915.5, 373.5 });
    expectRect(panes.screen, { 2.25, 2.25, 1915.5, 697.5 });
    EXPECT_DOUBLE_EQ(panes.cornerRadius, 9);

    expectRect(CompositorGeometry::cursorContentRect({ 1920, 1080 }, true, 40, { 1920, 1080 }),
        { 71.1111, 40, 1777.7778, 1000 });
    // Background off: the screen as the output shows it, centred when the sizes differ.
    expectRect(CompositorGeometry::cursorContentRect({ 1920, 1080 }, false, 40, { 1920, 1080 }),
        { 0, 0, 1920, 1080 });
    // The height left over is split evenly: (3413.333 - 1080) / 2 = 1166.6665. The padding of 40
    // plays no part while the background is off.
    expectRect(CompositorGeometry::cursorContentRect({ 1920, 3413.333 }, false, 40, { 1920, 1080 }),
        { 0, 1166.6665, 1920, 1080 });
}

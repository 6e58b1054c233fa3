/*
 * Checks the cursor overlay's geometry against worked numbers, from sizing the cursor and fitting
 * the video to placing the hotspot, zooming and converting display rectangles. Two vertical
 * directions are in play: view points count down from the top, while image points count up from
 * the bottom, so a normalised y is flipped on the image side. The tests share the expectNear
 * helpers for rounded results and use exact equality where an input should come back untouched.
 */
#include "model/CursorOverlayGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using G = CursorOverlayGeometry;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {
// The default tolerance of 0.01 suits expected values written to two decimals, such as -133.33 for
// -133.333; callers pass 1e-9 where the numbers are exact.
void expectNear(Point actual, Point expected, double tolerance = 1e-2)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}
void expectNear(const Rect& actual, const Rect& expected)
{
    expectNear(actual.origin(), expected.origin());
    EXPECT_NEAR(actual.width, expected.width, 1e-2);
    EXPECT_NEAR(actual.height, expected.height, 1e-2);
}
} // namespace

TEST(CursorOverlayGeometry, SizingAndFitting)
{
    // The size is 24 times the scale times height over reference height, which is 1080 unless
    // given: 24 * 1.5 * 540 / 1080 = 18.
    EXPECT_DOUBLE_EQ(G::cursorFrameSize(1080, 1.5), 36);
    EXPECT_DOUBLE_EQ(G::cursorFrameSize(540, 1.5), 18);
    EXPECT_DOUBLE_EQ(G::cursorFrameSize(2160, 1), 48);
    EXPECT_DOUBLE_EQ(G::cursorFrameSize(720, 1, 720), 24);

    Rect box(0, 0, 800, 600);
    expectNear(
        G::fitRect({ 1920, 1080 }, box, CursorOverlayFitMode::aspectFit), Rect(0, 75, 800, 450));
    // Filling takes the larger ratio, 600 / 1080, so the width becomes 1066.67 and the surplus
    // 266.67 is split evenly, giving x = -133.33.
    expectNear(G::fitRect({ 1920, 1080 }, box, CursorOverlayFitMode::aspectFill),
        Rect(-133.33, 0, 1066.67, 600));
    // A zero or NaN side gives no usable aspect ratio, so the box itself comes back.
    for (Size bad : { Size { 0, 1080 }, Size { 1920, 0 }, Size { NAN, 1 } })
        EXPECT_EQ(G::fitRect(bad, box, CursorOverlayFitMode::aspectFit), box);
    EXPECT_EQ(G::fitRect({ 1920, 1080 }, Rect(5, 5, 0, 10), CursorOverlayFitMode::aspectFill),
        Rect(5, 5, 0, 10));
}

TEST(CursorOverlayGeometry, HotspotsAndDrawOrigin)
{
    Rect content(0, 75, 800, 450);
    expectNear(G::viewHotspotPoint({ 0.25, 0.5 }, content), { 200, 300 });
    // The centre lies half a cursor size right of and below the hotspot: 200 + 18 / 2 = 209.
    expectNear(G::viewCenterForHotspot({ 0.25, 0.5 }, content, 18), { 209, 309 });
    expectNear(G::viewHotspotPoint({ 0.25, 0.2 }, content), { 200, 165 });
    // Same hotspot as the line above, measured from the bottom: 75 + (1 - 0.2) * 450 = 435.
    expectNear(G::imageHotspotPoint({ 0.25, 0.2 }, content), { 200, 435 });

    EXPECT_DOUBLE_EQ(G::imageCursorScale(36), 0.28125);
    // A canvas size below 1 counts as 1, so the result is 36 and not 72.
    EXPECT_DOUBLE_EQ(G::imageCursorScale(36, 0.5), 36);

    Point origin = G::imageDrawOriginForHotspot({ 500, 300 }, 36);
    expectNear(origin, { 494.6, 258.6 }, 1e-9);
    // The scaled image's hotspot lands on the point: padding from the left and from the top.
    double s = G::imageCursorScale(36);
    double imageSize = (1 + 2 * G::kExportCursorPaddingFraction) * G::kExportCursorCanvasSize * s;
    double pad = G::kExportCursorPaddingFraction * G::kExportCursorCanvasSize * s;
    expectNear({ origin.x + pad, origin.y + imageSize - pad }, { 500, 300 }, 1e-9);

    expectNear(G::imageDrawOrigin({ 0.25, 0.2 }, content, 36),
        G::imageDrawOriginForHotspot({ 200, 435 }, 36), 1e-9);
}

TEST(CursorOverlayGeometry, Zooms)
{
    Size render { 1920, 1080 };
    expectNear(G::applyZoom({ 960, 540 }, 2, { 0.5, 0.5 }, render), { 960, 540 });
    // At scale 2 half the frame is visible, so a centre of 0.1 is held at 0.25 to keep the view
    // inside. In image coordinates that is (480, 810), which moves to the middle of the render.
    expectNear(G::applyZoom({ 480, 810 }, 2, { 0.1, 0.1 }, render), { 960, 540 });
    expectNear(G::applyZoom({ 0, 1080 }, 2, { 0.1, 0.1 }, render), { 0, 1080 });
    for (double scale : { 1.0, 1.001, 0.5, double(NAN) })
        EXPECT_EQ(G::applyZoom({ 12, 34 }, scale, { 0.1, 0.1 }, render), (Point { 12, 34 }));
    EXPECT_EQ(G::applyZoom({ 12, 34 }, 2, { 0.1, 0.1 }, { 0, 1080 }), (Point { 12, 34 }));

    Rect extent(0, 0, 1000, 500);
    // Each coordinate is scaled about the extent's middle: (100 - 500) * 2 + 500 = -300.
    expectNear(G::applySourceZoom({ 100, 100 }, extent, 2, { 0.5, 0.5 }), { -300, -50 });
    expectNear(G::applySourceZoom({ 500, 250 }, extent, 2, { 0.5, 0.5 }), { 500, 250 });
    EXPECT_EQ(G::applySourceZoom({ 1, 2 }, Rect(0, 0, 0, 5), 2, { 0.5, 0.5 }), (Point { 1, 2 }));
}

TEST(CursorOverlayGeometry, MappingIntoFittedFrames)
{
    Rect source(0, 0, 1920, 1080), frame(100, 200, 800, 600);
    expectNear(G::mapSourcePointToFittedFrame(
                   { 1920, 1080 }, source, frame, CursorOverlayFitMode::aspectFit),
        { 900, 725 });
    expectNear(
        G::mapSourcePointToFittedFrame({ 0, 0 }, source, frame, CursorOverlayFitMode::aspectFill),
        { -33.33, 200 });
    // An empty source cannot be scaled, so the frame's origin is returned.
    EXPECT_EQ(G::mapSourcePointToFittedFrame(
                  { 5, 5 }, Rect(0, 0, 0, 0), frame, CursorOverlayFitMode::aspectFit),
        (Point { 100, 200 }));
    // The mapped corners are those of fitRect for the same sizes.
    for (auto mode : { CursorOverlayFitMode::aspectFit, CursorOverlayFitMode::aspectFill }) {
        Rect fitted = G::fitRect(source.size(), frame, mode);
        expectNear(G::mapSourcePointToFittedFrame({ 0, 0 }, source, frame, mode), fitted.origin());
        expectNear(G::mapSourcePointToFittedFrame({ 1920, 1080 }, source, frame, mode),
            { fitted.maxX(), fitted.maxY() });
    }
}

TEST(CursorOverlayGeometry, GlobalBottomLeftRect)
{
    Rect display(0, 0, 1920, 1080);
    // The y axis is flipped using the rectangle's bottom edge: 1080 - 50 - 300 = 730.
    EXPECT_EQ(G::globalBottomLeftRect(Rect(100, 50, 400, 300), display, display),
        Rect(100, 730, 400, 300));
    // A display above the main one.
    EXPECT_EQ(G::globalBottomLeftRect(Rect(100, -1030, 400, 300), Rect(0, -1080, 1920, 1080),
                  Rect(0, 1080, 1920, 1080)),
        Rect(100, 1810, 400, 300));
    // A rectangle given with a negative height is measured standardised.
    EXPECT_EQ(G::globalBottomLeftRect(Rect(100, 350, 400, -300), display, display),
        Rect(100, 730, 400, 300));
}

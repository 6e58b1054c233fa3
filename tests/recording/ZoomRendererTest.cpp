/*
 * Checks the crop, the easing and the rendered pixels of a ZoomRenderer whose time comes from a
 * hand-moved clock. A test triggers a zoom, calls updateAnimation(), moves the clock and calls
 * updateAnimation() again, then reads cropRect(), state() or processedPixelBuffer(). Nothing
 * sleeps, so the results do not depend on the machine's speed. Anchors are fractions of the frame
 * with y counted down from the top, while crop rectangles count y up from the bottom.
 */
#include "recording/ZoomRenderer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qv;

namespace {

// The function it hands out reads `now` through `this`, so a FakeClock must stay in place and
// outlive its renderer; the tests declare it first for that reason.
struct FakeClock {
    double now = 100;
    ZoomRenderer::Clock clock()
    {
        return [this] { return now; };
    }
};

void expectRect(const platform::Rect& r, double x, double y, double w, double h)
{
    // The tolerance covers expected values rounded to two decimals, such as 853.33 for 1920 /
    // 2.25.
    EXPECT_NEAR(r.x, x, 0.01);
    EXPECT_NEAR(r.y, y, 0.01);
    EXPECT_NEAR(r.width, w, 0.01);
    EXPECT_NEAR(r.height, h, 0.01);
}

// Zooms in at `anchor` and runs the animation to its end.
void zoomFully(ZoomRenderer& r, FakeClock& c, platform::Point anchor)
{
    r.triggerClickZoom(anchor);
    r.updateAnimation();
    c.now += 1;
    r.updateAnimation();
}

} // namespace

TEST(ZoomRenderer, CropsAroundTheAnchorInsideTheFrame)
{
    // At the default scale of 2.25 the crop of a 1920×1080 frame is 853.33×480. Centred, it starts
    // at (1920 - 853.33) / 2 = 533.33 and (1080 - 480) / 2 = 300. An anchor y of 0 is the top,
    // which gives a crop y of 1080 - 480 = 600. The anchor (1.4, -0.2) counts as (1, 0), so x
    // stops at 1920 - 853.33 = 1066.67.
    struct Case {
        const char* name;
        platform::Point anchor;
        platform::Rect crop;
    } cases[] = {
        { "centre", { 0.5, 0.5 }, { 533.33, 300, 853.33, 480 } },
        { "top-left corner", { 0, 0 }, { 0, 600, 853.33, 480 } },
        { "clamped to the top-right corner", { 1.4, -0.2 }, { 1066.67, 600, 853.33, 480 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        ZoomRenderer r(clock.clock());
        zoomFully(r, clock, c.anchor);
        expectRect(r.cropRect(1920, 1080), c.crop.x, c.crop.y, c.crop.width, c.crop.height);
    }
}

TEST(ZoomRenderer, PassesTheWholeFrameAtRestOrNearlyAtRest)
{
    FakeClock clock;
    ZoomRenderer r(clock.clock());
    expectRect(r.cropRect(1920, 1080), 0, 0, 1920, 1080);
    r.setZoomStrength(2); // 3.0: the scale above is bounded by it
    zoomFully(r, clock, { 0.5, 0.5 });
    expectRect(r.cropRect(1920, 1080), 640, 360, 640, 360);
    // Takes effect at once: neither the clock nor updateAnimation() runs before the whole frame is
    // back.
    r.setClickZoom(false);
    expectRect(r.cropRect(1920, 1080), 0, 0, 1920, 1080);

    // A zoom just begun and one nearly out, both within a thousandth of 1: the whole frame,
    // not a crop a pixel smaller.
    ZoomRenderer starting(clock.clock());
    starting.triggerClickZoom({ 0.3, 0.3 });
    starting.updateAnimation();
    clock.now += 0.005;
    starting.updateAnimation();
    ASSERT_GT(starting.state().scaleCurrent, 1.0);
    ASSERT_LT(starting.state().scaleCurrent, 1.001);
    expectRect(starting.cropRect(1920, 1080), 0, 0, 1920, 1080);

    ZoomRenderer ending(clock.clock());
    zoomFully(ending, clock, { 0.3, 0.3 });
    ending.endClickZoom();
    ending.updateAnimation();
    clock.now += 0.99 * ending.state().easeDuration; // the scale eased to within 0.001 of 1
    ending.updateAnimation();
    // Exactly 1.0, not merely close to it: the zoom ends before its full duration has passed, and
    // clickZoomEnabled falls with it.
    EXPECT_EQ(ending.state().scaleCurrent, 1.0) << "settled";
    EXPECT_FALSE(ending.state().clickZoomEnabled);
    expectRect(ending.cropRect(1920, 1080), 0, 0, 1920, 1080);
}

TEST(ZoomRenderer, EasesInAndOutOnItsClock)
{
    FakeClock clock;
    ZoomRenderer r(clock.clock());
    r.endClickZoom(); // at rest: nothing
    EXPECT_FALSE(r.state().animating);
    EXPECT_FALSE(r.state().clickZoomEnabled);

    r.triggerClickZoom({ 0.9, 0.1 });
    EXPECT_EQ(r.state().anchorCurrent, (platform::Point { 0.9, 0.1 }));
    r.updateAnimation();
    clock.now += 0.225;
    r.updateAnimation();
    // Halfway from 1 to 2.25: 1 + 1.25 / 2. The next step brings the time to 0.525 s, past the end
    // of the ease, where the scale stays at its target.
    EXPECT_NEAR(r.state().scaleCurrent, 1.625, 1e-9);
    EXPECT_TRUE(r.isAnimating());
    clock.now += 0.3;
    r.updateAnimation();
    EXPECT_DOUBLE_EQ(r.state().scaleCurrent, 2.25);
    EXPECT_FALSE(r.isAnimating());

    r.endClickZoom();
    clock.now += 0.5;
    r.updateAnimation();
    EXPECT_DOUBLE_EQ(r.state().scaleCurrent, 1.0);
    EXPECT_FALSE(r.state().clickZoomEnabled);
}

TEST(ZoomRenderer, FollowsTheCursorAfterTheHold)
{
    FakeClock clock;
    ZoomRenderer r(clock.clock());
    // Size first, then origin: the point (600, 450) becomes (600 - 100) / 1000 = 0.5 and (450 -
    // 200) / 500 = 0.5.
    r.setCaptureFrame({ 1000, 500 }, { 100, 200 });
    r.setFollowCursor(true);
    r.updateCursor({ 600, 450 });
    EXPECT_EQ(r.state().cursor, (platform::Point { 0.5, 0.5 }));
    // Outside on both axes. x is 1.2, held to 1; y lies 0.2 below the frame's origin and still
    // gives 1, because the fraction is counted from the opposite edge.
    r.updateCursor({ 1300, 100 });
    EXPECT_EQ(r.state().cursor, (platform::Point { 1, 1 }));

    r.triggerClickZoom({ 0.2, 0.2 });
    r.updateAnimation();
    clock.now += 0.05; // within the hold: the target stays at the click
    r.updateAnimation();
    EXPECT_EQ(r.state().anchorTarget, (platform::Point { 0.2, 0.2 }));
    // Now 0.15 s after the click, so the hold is over and the target moves to the cursor's last
    // position.
    clock.now += 0.1;
    r.updateAnimation();
    EXPECT_EQ(r.state().anchorTarget, (platform::Point { 1, 1 }));
    // Equal arguments give one half, and a zero second argument gives 1, a full step with no
    // smoothing.
    EXPECT_DOUBLE_EQ(ZoomRenderer::smoothingAlpha(0.12, 0.12), 0.5);
    EXPECT_DOUBLE_EQ(ZoomRenderer::smoothingAlpha(0.1, 0), 1.0);
}

TEST(ZoomRenderer, RendersTheZoomedRegionIntoPooledFramesOfTheInputSize)
{
    // Four quadrants of distinct colours; a 2× zoom at the top-left corner shows only the
    // top-left one.
    auto frame = std::make_shared<platform::PixelBuffer>(320, 240);
    // Blue tells left from right and green tells top from bottom, so a sample identifies its
    // quadrant by two bytes.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t* p = frame->row(y) + x * 4;
            p[0] = x < 160 ? 200 : 20;
            p[1] = y < 120 ? 200 : 20;
            p[2] = 90;
            p[3] = 255;
        }
    FakeClock clock;
    ZoomRenderer r(clock.clock());
    const auto atRest = r.processedPixelBuffer(frame, false);
    ASSERT_TRUE(atRest);
    // Even at rest the result is a separate buffer with the same pixels, not the caller's own.
    EXPECT_NE(atRest, frame);
    for (int y = 0; y < 240; ++y)
        ASSERT_EQ(0, std::memcmp(atRest->row(y), frame->row(y), 320 * 4)) << y;

    r.setZoomStrength(1);
    zoomFully(r, clock, { 0, 0 });
    r.setZoomStrength(0); // 1.6 ...
    r.setZoomStrength(1); // ... and back to 2.25 while zoomed
    clock.now += 1;
    r.updateAnimation();
    const auto zoomed = r.processedPixelBuffer(frame, false);
    ASSERT_TRUE(zoomed);
    ASSERT_EQ(zoomed->width(), 320);
    ASSERT_EQ(zoomed->height(), 240);
    // At 2.25 the crop is about 142×107 pixels, inside the 160×120 quadrant, so the corners and
    // the centre all show its colour. Left at 1.6 it would be 200×150, and the far corners would
    // show the neighbouring quadrants.
    for (auto [x, y] : { std::pair { 2, 2 }, { 317, 2 }, { 2, 237 }, { 317, 237 }, { 160, 120 } }) {
        const uint8_t* p = zoomed->row(y) + x * 4;
        EXPECT_NEAR(p[0], 200, 2) << x << "," << y;
        EXPECT_NEAR(p[1], 200, 2) << x << "," << y;
    }

    // The same renderer has just produced 320×240 frames; the output must follow the new input
    // size.
    auto bigger = std::make_shared<platform::PixelBuffer>(400, 300);
    bigger->fill(1, 2, 3);
    const auto resized = r.processedPixelBuffer(bigger, false);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->width(), 400);
    EXPECT_EQ(resized->height(), 300);
}

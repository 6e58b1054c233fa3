// Whole frames planned and drawn on small pictures, checked by their pixels: canvas, padded and
// rounded screen over its shadow, zoom, cursor, camera with its shadow, vertical stack, and the
// centred screen of an output of another shape.

#include "export/RoundedCameraCompositor.h"
#include "ExportTestMedia.h"
#include "export/CompositorFrameRenderer.h"
#include "export/CompositorKernels.h"
#include "platform/playback/AssetVideoReader.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>

#include <sstream>
#include <string>
#include <vector>

using namespace qv;

namespace {

QImage solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Red, green, blue and white quadrants (top left, top right, bottom left, bottom right).
QImage quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, w / 2, h / 2, Qt::red);
    painter.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    painter.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    painter.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::white);
    return image;
}

BackgroundSettings solidBackground(double r, double g, double b)
{
    return test::background(StudioBackgroundType::solidColor, CodableColor(r, g, b));
}

RoundedCameraCompositorSettings plainSettings()
{
    RoundedCameraCompositorSettings settings;
    settings.cursorOverlaySettings.enabled = false;
    return settings;
}

QImage render(RoundedCameraCompositor& compositor, double time, const QImage& screen,
    const QImage& camera = {})
{
    QImage frame;
    CompositorFrameRenderer::render(compositor.plan(0, time, screen, camera), frame);
    return frame;
}

void expectColour(const QImage& image, int x, int y, QColor expected, int tolerance = 6)
{
    const QColor actual = image.pixelColor(x, y);
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << "at " << x << "," << y;
}

} // namespace

TEST(RoundedCameraCompositor, LaysTheCanvasAloneWithoutAScreenPicture)
{
    auto settings = plainSettings();
    RoundedCameraCompositor black(settings, { 64, 36 });
    QImage frame = render(black, 0.5, {}, solid(16, 9, Qt::red));
    expectColour(frame, 32, 18, Qt::black, 0);
    expectColour(frame, 60, 4, Qt::black, 0); // no camera without a screen

    settings.backgroundSettings = solidBackground(0, 0, 1);
    RoundedCameraCompositor blue(settings, { 64, 36 });
    frame = render(blue, 0.5, {});
    expectColour(frame, 32, 18, Qt::blue, 0);
    EXPECT_EQ(frame.size(), QSize(64, 36));
    // Odd and fractional sizes are encoded at even sizes.
    EXPECT_EQ(RoundedCameraCompositor::outputSizeFor({ 1920.5, 3413.333 }), QSize(1920, 3414));
}

TEST(RoundedCameraCompositor, DrawsTheGradientAlongTheDiagonal)
{
    auto settings = plainSettings();
    GradientSettings gradient;
    gradient.colors = { CodableColor(1, 0, 0), CodableColor(0, 0, 1) };
    gradient.angle = 0;
    settings.backgroundSettings
        = test::background(StudioBackgroundType::gradient, std::nullopt, gradient);
    RoundedCameraCompositor compositor(settings, { 1920, 1080 });
    const QImage frame = render(compositor, 1, {});
    // Angle 0 points up from the first colour, as on screen: the bottom row is about 25.5 %
    // along the ramp, the top row about 74.5 %.
    expectColour(frame, 960, 1079, QColor(190, 0, 65), 4);
    expectColour(frame, 960, 0, QColor(65, 0, 190), 4);
    // An "image" background is black.
    settings.backgroundSettings = test::background(StudioBackgroundType::image);
    RoundedCameraCompositor image(settings, { 64, 36 });
    expectColour(render(image, 1, {}), 10, 10, Qt::black, 0);
}

TEST(RoundedCameraCompositor, PadsRoundsAndShadowsTheScreen)
{
    auto settings = plainSettings();
    settings.backgroundEnabled = true;
    settings.backgroundSettings = solidBackground(0, 1, 0);
    settings.screenShadowOpacity = 1;
    RoundedCameraCompositor compositor(settings, { 384, 216 });
    const QImage frame = render(compositor, 1, solid(192, 108, Qt::white));
    // k = 0.2: padding 24, screen (42.67, 24, 298.67, 168), radius 5.6, blur 6, drop 2.
    expectColour(frame, 192, 108, Qt::white, 0);
    expectColour(frame, 10, 108, Qt::green, 0);
    expectColour(frame, 192, 5, Qt::green, 8); // above: barely any shadow
    // Below the bottom edge the shadow darkens the canvas; the corner itself is cut round.
    EXPECT_LT(frame.pixelColor(192, 193).green(), 150);
    EXPECT_LT(frame.pixelColor(43, 24).blue(), 128);
    EXPECT_GT(frame.pixelColor(48, 30).blue(), 250);

    // No shadow at opacity 0; the screen is still rounded.
    settings.screenShadowOpacity = 0;
    RoundedCameraCompositor flat(settings, { 384, 216 });
    const QImage plain = render(flat, 1, solid(192, 108, Qt::white));
    expectColour(plain, 192, 194, Qt::green, 0);
}

TEST(RoundedCameraCompositor, ZoomsFromKeyframesWithoutSegments)
{
    // A background present makes the compositor draw; the keyframe zoom still shows, about a
    // centre held inside the output.
    auto settings = plainSettings();
    settings.backgroundSettings = solidBackground(0, 0, 0);
    settings.zoomKeyframes = { ZoomKeyframe(0, { 0.1, 0.1 }, 2, 0) };
    RoundedCameraCompositor compositor(settings, { 192, 108 });
    const QImage frame = render(compositor, 0.5, quadrants(192, 108));
    for (auto [x, y] : { std::pair { 1, 1 }, { 190, 1 }, { 1, 106 }, { 190, 106 }, { 96, 54 } })
        expectColour(frame, x, y, Qt::red, 0);

    // Recorded click zooms alike: an event at 0 to the bottom-right quadrant.
    ZoomEvent click;
    click.timestamp = 0;
    click.position = { 0.75, 0.25 }; // bottom-left origin
    click.level = 2;
    click.duration = 0;
    settings.zoomKeyframes.clear();
    settings.zoomEvents = { click };
    RoundedCameraCompositor events(settings, { 192, 108 });
    const QImage zoomed = render(events, 0, quadrants(192, 108));
    expectColour(zoomed, 96, 54, Qt::white, 0);
    expectColour(zoomed, 2, 2, Qt::white, 0);
}

TEST(RoundedCameraCompositor, CentresTheScreenAndItsCursorInAnOutputOfAnotherShape)
{
    auto settings = plainSettings();
    settings.cursorOverlaySettings.enabled = true;
    settings.cursorOverlaySettings.smoothing = 0;
    settings.cursorOverlaySettings.motionBlurEnabled = false;
    settings.cursorPositions
        = { CursorPosition(0, { 0.25, 0.5 }), CursorPosition(10, { 0.25, 0.5 }) };
    RoundedCameraCompositor compositor(settings, { 960, 1706 }); // 9:16 around a 16:9 screen
    const QImage frame = render(compositor, 1, solid(960, 540, QColor(128, 128, 128)));
    // The screen spans rows 583 to 1122; black above and below.
    expectColour(frame, 480, 300, Qt::black, 0);
    expectColour(frame, 480, 700, QColor(128, 128, 128), 0);
    // The arrow's tip sits at (240, 853): white inside the arrow just below and right of it.
    EXPECT_GT(frame.pixelColor(248, 875).red(), 200);
    expectColour(frame, 230, 845, QColor(128, 128, 128), 0);
}

TEST(RoundedCameraCompositor, PutsTheCameraTopRightOverItsShadow)
{
    auto settings = plainSettings();
    RoundedCameraCompositor compositor(settings, { 1920, 1080 });
    const QImage frame
        = render(compositor, 1, solid(1920, 1080, Qt::white), solid(128, 72, Qt::red));
    // Frame (1420.8, 0, 422.4, 422.4) from the top; radius 92.928.
    expectColour(frame, 1632, 211, Qt::red, 0);
    EXPECT_GT(frame.pixelColor(1423, 420).green(), 80); // the cut corner is not camera
    expectColour(frame, 1400, 200, Qt::white, 0);
    EXPECT_LT(frame.pixelColor(1632, 426).green(), 200); // the shadow's band below
    EXPECT_GT(frame.pixelColor(1632, 460).green(), 240);

    // During a zoom segment's hold it shrinks toward the top right.
    settings.zoomSegments = { ZoomSegment(0.5, 5) };
    RoundedCameraCompositor zoomed(settings, { 1920, 1080 });
    for (int i = 0; i < 120; ++i)
        zoomed.plan(i, i / 60.0, solid(16, 9, Qt::white), solid(16, 9, Qt::red));
    const QImage held = render(zoomed, 2, solid(1920, 1080, Qt::white), solid(128, 72, Qt::red));
    expectColour(held, 1700, 140, Qt::red, 0);
    EXPECT_NE(held.pixelColor(1500, 300), QColor(Qt::red));
}

// The camera's console lines of a frame, in the order printed: the shadow's come first (for
// every frame), then, for a frame before 0.1 s, the five that describe the camera's shape.
TEST(RoundedCameraCompositor, TheCameraShadowsLinesComeBeforeTheCameraShapesLines)
{
    const std::vector<std::string> shadow
        = { "🎨 Creating camera shadow: ", "   shadowImage extent after creation: " };
    const std::vector<std::string> skipped = { "⚠️ Camera shadow skipped: opacity is 0" };
    const std::vector<std::string> shape = { "📷 Camera shape: ", "   cameraFrame: ",
        "   cornerRadius: ", "   cameraShadowOpacity: ", "   cameraShadowRadius: " };
    const auto joined = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        double opacity;
        double time;
        std::vector<std::string> lines; // how each line begins
    } cases[] = {
        { 0.4, 0, joined(shadow, shape) },
        { 0, 0.05, joined(skipped, shape) },
        { 0.4, 0.1, shadow },
    };
    const std::vector<std::string> kinds = joined(joined(shadow, skipped), shape);
    for (const auto& c : cases) {
        auto settings = plainSettings();
        settings.cameraShadowOpacity = c.opacity;
        RoundedCameraCompositor compositor(settings, { 1920, 1080 });
        testing::internal::CaptureStdout();
        compositor.plan(0, c.time, solid(16, 9, Qt::white), solid(16, 9, Qt::red));
        const std::string out = testing::internal::GetCapturedStdout();
        std::vector<std::string> printed;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            for (const std::string& kind : kinds)
                if (line.starts_with(kind)) {
                    printed.push_back(kind);
                    break;
                }
        EXPECT_EQ(printed, c.lines) << "opacity " << c.opacity << " at " << c.time << " s\n" << out;
    }
}

TEST(RoundedCameraCompositor, StacksCameraAboveScreen)
{
    auto settings = plainSettings();
    settings.verticalStack = true;
    RoundedCameraCompositor compositor(settings, { 1080, 1920 });
    const QImage frame = render(compositor, 1, quadrants(1920, 1080), solid(1280, 720, Qt::red));
    expectColour(frame, 540, 300, Qt::red, 0); // camera pane (4, 4, 1072, 664) from the top
    expectColour(frame, 540, 668, Qt::black, 0); // the gap
    // The screen pane shows the middle 1072 of 2204 columns: green right of the middle.
    expectColour(frame, 600, 900, Qt::green, 0);
    expectColour(frame, 400, 1500, Qt::blue, 0);
    expectColour(frame, 1, 1, Qt::black, 0); // outside the rounded corner
    // Without a camera picture the frame has the standard layout.
    const QImage alone = render(compositor, 1, quadrants(1920, 1080));
    expectColour(alone, 540, 300, Qt::black, 0);
}

TEST(RoundedCameraCompositor, StackShowsTheMagnifiedPartWithItsCursor)
{
    auto settings = plainSettings();
    settings.verticalStack = true;
    settings.zoomKeyframes = { ZoomKeyframe(0, { 0.25, 0.75 }, 2, 0) };
    settings.cursorOverlaySettings.enabled = true;
    settings.cursorOverlaySettings.smoothing = 0;
    settings.cursorOverlaySettings.motionBlurEnabled = false;
    settings.cursorPositions
        = { CursorPosition(0, { 0.25, 0.75 }), CursorPosition(9, { 0.25, 0.75 }) };
    RoundedCameraCompositor compositor(settings, { 1080, 1920 });
    const QImage frame = render(compositor, 1, quadrants(1920, 1080), solid(1280, 720, Qt::black));
    // The bottom-left (blue) quadrant fills the pane; the cursor's tip at the pane's centre.
    expectColour(frame, 100, 1300, Qt::blue, 0);
    expectColour(frame, 1000, 1800, Qt::blue, 0);
    EXPECT_GT(frame.pixelColor(542, 1302).red(), 200);
}

// Decoded frames take another way into the picture than QImages: converted straight into it,
// at the drawn width. Widths that are even but no multiple of eight once left stray pixels
// beside the screen, below its corners, beside the camera's cut corner and, zoomed, down the
// frame's left edge.
TEST(RoundedCameraCompositor, DecodedFramesLeaveNothingBesideTheirShapes)
{
    test::TempDir dir;
    // Grey and white bands four rows high; lossless, so every row decodes to one colour.
    const auto decoded = [&](const std::string& name, int w, int h, const std::string& look) {
        const auto file = dir / name;
        EXPECT_TRUE(test::makeFixture({ "-f", "lavfi", "-i",
            "nullsrc=s=" + std::to_string(w) + "x" + std::to_string(h) + ":r=30:d=1," + look,
            "-frames:v", "1", "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p",
            file.string() }));
        platform::AssetVideoReader reader(*platform::Asset::make(file));
        auto frame = reader.next();
        EXPECT_TRUE(frame.has_value()) << name;
        return frame ? frame->picture : nullptr;
    };
    const auto screen
        = decoded("screen.mp4", 334, 190, "geq=lum='128+100*mod(floor(Y/4),2)':cb=128:cr=128");
    const auto camera = decoded("camera.mp4", 102, 58, "geq=lum=81:cb=90:cr=240");
    ASSERT_TRUE(screen && camera);

    const QColor canvas(0, 255, 0);
    for (int width = 322; width <= 352; width += 2) {
        SCOPED_TRACE("output " + std::to_string(width) + " wide");
        auto settings = plainSettings();
        settings.backgroundEnabled = true;
        settings.backgroundSettings = solidBackground(0, 1, 0);
        settings.screenShadowOpacity = 0;
        settings.cameraShadowOpacity = 0;
        RoundedCameraCompositor compositor(settings, { double(width), 190 });
        const auto plan = compositor.plan(0, 0.5, screen, camera);
        ASSERT_TRUE(plan.cameraOverlay);
        QImage frame;
        CompositorFrameRenderer::render(plan, frame);
        // Wholly outside both shapes, by their own measure: the canvas, untouched.
        int stray = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                if (CompositorKernels::roundedRectCoverage(
                        cx, cy, plan.screenRect, plan.screenRadius)
                        > 0
                    || CompositorKernels::roundedRectCoverage(
                           cx, cy, plan.cameraOverlay->frame, plan.cameraOverlay->radius)
                        > 0)
                    continue;
                stray += frame.pixelColor(x, y) != canvas;
            }
        EXPECT_EQ(stray, 0);

        // Zoomed, the screen fills the frame: every row is one colour from its first pixel on.
        auto zoomed = plainSettings();
        zoomed.backgroundSettings = solidBackground(0, 0, 0);
        zoomed.zoomKeyframes = { ZoomKeyframe(0, { 0.5, 0.5 }, 2, 0) };
        RoundedCameraCompositor zoom(zoomed, { double(width), 190 });
        CompositorFrameRenderer::render(zoom.plan(0, 0.5, screen, {}), frame);
        int unlike = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < 4; ++x)
                unlike += frame.pixel(x, y) != frame.pixel(8, y);
        EXPECT_EQ(unlike, 0);
    }
}

// The default camera on a 1920 x 1080 output: its lines print its frame and corners as the
// numbers they stand for, not the last bits of the arithmetic that made them (the right edge
// kept, 1632 + 211.2 - 422.4 is 1420.8000000000002); the settings print as every console line
// prints a number.
TEST(RoundedCameraCompositor, TheCameraLinesPrintItsNumbersInTheirShortForm)
{
    auto settings = plainSettings();
    RoundedCameraCompositor compositor(settings, { 1920, 1080 });
    testing::internal::CaptureStdout();
    compositor.plan(0, 0, solid(16, 9, Qt::white), solid(16, 9, Qt::red));
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* line :
        { "🎨 Creating camera shadow: opacity=0.4, radius=12.0\n", "📷 Camera shape: squircle\n",
            "   cameraFrame: (1420.8, 657.6, 422.4, 422.4)\n", "   cornerRadius: 92.928\n",
            "   cameraShadowOpacity: 0.4\n", "   cameraShadowRadius: 12.0\n" })
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

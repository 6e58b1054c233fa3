// The frame for the encoder drawn straight in 4:2:0 against the same plan drawn whole in BGRA
// and converted, on decoded frames of a detailed moving picture, over layouts whose edges fall
// on odd pixels, zoom, a camera and a cursor over the screen, with and without a background:
// alike over the whole frame and in every block (a missing or misplaced layer shows there).

#include "export/CompositorFrameRenderer.h"
#include "ExportTestMedia.h"
#include "export/RoundedCameraCompositor.h"
#include "platform/playback/AssetVideoReader.h"
#include "platform/writer/YuvFrameConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qv;

namespace {

std::shared_ptr<const platform::YuvFrame> decodedFrame(
    const std::filesystem::path& file, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command { "-f", "lavfi", "-i" };
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(file.string());
    if (!test::makeFixture(command))
        return nullptr;
    platform::AssetVideoReader reader(*platform::Asset::make(file));
    auto frame = reader.next();
    return frame ? frame->picture : nullptr;
}

struct Likeness {
    double psnr[3] = {}; // luma, then chroma
    double worstBlock = 0; // the largest mean difference of a luma block of 8 × 8
};

Likeness compare(const platform::YuvFrame& a, const platform::YuvFrame& b)
{
    Likeness likeness;
    for (int p = 0; p < 3; ++p) {
        const int w = p == 0 ? a.width() : a.width() / 2, h = p == 0 ? a.height() : a.height() / 2;
        double squares = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int d = a.plane(p)[y * a.stride(p) + x] - b.plane(p)[y * b.stride(p) + x];
                squares += d * d;
            }
        const double mse = std::max(squares / (double(w) * h), 1e-6);
        likeness.psnr[p] = 10 * std::log10(255.0 * 255.0 / mse);
    }
    for (int by = 0; by + 8 <= a.height(); by += 8)
        for (int bx = 0; bx + 8 <= a.width(); bx += 8) {
            int sum = 0;
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x)
                    sum += std::abs(
                        a.plane(0)[y * a.stride(0) + x] - b.plane(0)[y * b.stride(0) + x]);
            likeness.worstBlock = std::max(likeness.worstBlock, sum / 64.0);
        }
    return likeness;
}

} // namespace

TEST(CompositorFrameRenderer, DrawsIn420AsTheWholeBgraFrameDoes)
{
    test::TempDir dir;
    // Lossless, so that both paths start from the same pictures.
    const std::vector<std::string> lossless { "-frames:v", "1", "-c:v", "libx264", "-qp", "0",
        "-pix_fmt", "yuv420p" };
    auto withCodec = [&](std::vector<std::string> arguments, std::vector<std::string> more = {}) {
        arguments.insert(arguments.end(), lossless.begin(), lossless.end());
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    const auto untagged
        = decodedFrame(dir / "screen.mp4", withCodec({ "testsrc2=s=640x360:r=30:d=1" }));
    const auto bt709 = decodedFrame(dir / "screen709.mp4",
        withCodec({ "testsrc2=s=640x360:r=30:d=1" },
            { "-vf", "scale=out_color_matrix=bt709:out_range=tv", "-colorspace", "bt709",
                "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv" }));
    const auto camera
        = decodedFrame(dir / "camera.mp4", withCodec({ "testsrc=s=160x120:r=30:d=1" }));
    ASSERT_TRUE(untagged && bt709 && camera);

    struct Case {
        const char* name;
        platform::Size render;
        bool background;
        bool withCamera;
        double zoom; // 1: none
        platform::Point pointer; // where the cursor is, 0...1 of the screen from the bottom left
        bool tagged;
    };
    const Case cases[] = {
        { "padded, camera, cursor over the screen", { 640, 360 }, true, true, 1, { 0.4, 0.6 },
            false },
        { "edges on odd pixels", { 643, 361 }, true, true, 1, { 0.7, 0.3 }, false },
        { "BT.709 source", { 640, 360 }, true, true, 1, { 0.4, 0.6 }, true },
        { "cursor on the screen's edge", { 640, 360 }, true, false, 1, { 0.0, 0.5 }, false },
        { "zoomed in", { 640, 360 }, true, true, 2, { 0.45, 0.55 }, false },
        { "square, without a background", { 480, 480 }, false, false, 1, { 0.6, 0.6 }, false },
        { "square with a background", { 481, 481 }, true, true, 1, { 0.95, 0.05 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundedCameraCompositorSettings settings;
        settings.cursorOverlaySettings.smoothing = 0;
        settings.cursorOverlaySettings.motionBlurEnabled = false;
        settings.cursorPositions = { CursorPosition(0, c.pointer), CursorPosition(10, c.pointer) };
        settings.backgroundEnabled = c.background;
        settings.backgroundSettings = c.background
            ? test::background(StudioBackgroundType::gradient, std::nullopt,
                GradientSettings { { CodableColor(0.2, 0.3, 0.9), CodableColor(0.9, 0.3, 0.5) }, 45,
                    std::nullopt })
            : test::background(StudioBackgroundType::solidColor, CodableColor(0, 0, 0));
        if (c.zoom != 1)
            settings.zoomKeyframes = { ZoomKeyframe(0, { 0.45, 0.55 }, c.zoom, 0) };
        RoundedCameraCompositor compositor(settings, c.render);
        const SourcePicture screen(c.tagged ? bt709 : untagged);
        const auto plan = compositor.plan(
            0, 0.5, screen, c.withCamera ? SourcePicture(camera) : SourcePicture());
        ASSERT_TRUE(plan.cursor);
        ASSERT_EQ(bool(plan.cameraOverlay), c.withCamera);

        platform::YuvFrameConverter converter;
        QImage scratch;
        const auto planar = CompositorFrameRenderer::planarFrame(plan, scratch, converter);
        ASSERT_TRUE(planar);
        QImage whole;
        CompositorFrameRenderer::render(plan, whole, &converter);
        const auto reference = converter.convert(whole.constBits(), int(whole.bytesPerLine()),
            whole.width(), whole.height(), plan.outputSize.width(), plan.outputSize.height());
        ASSERT_TRUE(reference);
        ASSERT_EQ(planar->width(), reference->width());
        ASSERT_EQ(planar->height(), reference->height());
        const Likeness likeness = compare(*planar, *reference);
        for (int p = 0; p < 3; ++p)
            EXPECT_GE(likeness.psnr[p], 40) << "plane " << p;
        // A layer missing or out of place differs by tens of codes over its block; sharp chroma
        // edges under the change of matrix by a few.
        EXPECT_LE(likeness.worstBlock, 16);
    }
}

// The trimmer's preview is the picture its edited export writes: a small recording package (a
// screen movie with a moving mark, a camera movie, cursor positions with a click, and a zoom
// segment that follows the cursor) opened in the trimmer window on the X server; for each case of
// a table (every output aspect, the background on and off, padding 0 and 120, the camera switch
// on and off, the vertical stack with and without the camera), paused once before the zoom and
// once inside it, the canvas as the server shows it (the preview paints in a window of its own)
// beside the export's frame of that time, decoded by the ffmpeg program, both scaled to one size.
// The same with a camera movie that ends between the two times, as a camera that died while
// recorded leaves it: past its end neither shows the camera.
//
// They agree when the peak signal-to-noise ratio over the canvas is at least 30 dB and every
// block of 16 × 16 compared pixels differs by at most 24 on average. Pictures that agree differ
// by scaling (the player's pictures are made at the preview's size, the export's at its own and
// then encoded and scaled down here) and by the encoder's loss: about 32-40 dB and block
// differences below 10. A layer out of place (a screen cropped or padded otherwise, a camera of
// another size, a cursor twice as large, a zoom aimed elsewhere, a mirrored gradient) takes the
// ratio below 25 dB or leaves a block differing by 40 and more.

#include "ui/trimmer/TrimmerPreview.h"
#include "ui/trimmer/TrimmerSettingsStore.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "UseX11BeforeMain.h"
#include "editing/VideoTrimmerViewModel.h"
#include "model/GradientSettings.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerView.h"
#include "platform/playback/VideoFrame.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <span>
#include <string>

namespace {

using namespace qv;
using namespace qv::ui;
using qv::test::waitUntil;

constexpr double kSeconds = 2.5;
// Where the camera movie of the second package ends, between the two times compared.
constexpr double kCameraEnd = 1.2;
// Paused before the zoom, and inside it once the cursor has moved the followed focus; each a
// half frame of the recording's 30 past the export's frame, so that both show one picture.
constexpr double kTimes[] = { 0.5 + 1.0 / 120, 1.9 + 1.0 / 120 };

struct Case {
    const char* name;
    OutputAspectRatio aspect;
    bool verticalStack;
    bool background;
    double padding;
    bool camera;
    CameraShape shape;
};

const Case kCases[] = {
    { "original, padded", OutputAspectRatio::original, false, true, 120, false,
        CameraShape::squircle },
    { "16:9, background off, camera", OutputAspectRatio::ratio16x9, false, false, 120, true,
        CameraShape::circle },
    { "1:1, padded, camera", OutputAspectRatio::ratio1x1, false, true, 120, true,
        CameraShape::squircle },
    { "4:3, padding 0", OutputAspectRatio::ratio4x3, false, true, 0, false, CameraShape::squircle },
    { "9:16, padded, camera", OutputAspectRatio::ratio9x16, false, true, 120, true,
        CameraShape::squircle },
    { "3:4, background off", OutputAspectRatio::ratio3x4, false, false, 120, false,
        CameraShape::squircle },
    { "4:5, padded, rounded camera", OutputAspectRatio::ratio4x5, false, true, 120, true,
        CameraShape::roundedRect },
    { "vertical stack, camera", OutputAspectRatio::original, true, true, 120, true,
        CameraShape::squircle },
    { "vertical stack, camera off, background off", OutputAspectRatio::original, true, false, 120,
        false, CameraShape::squircle },
};

bool makeMovie(const std::filesystem::path& file, const std::string& graph)
{
    return test::runProgram(
               { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-c:v", "libx264",
                   "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "30", file.string() })
               .exitCode
        == 0;
}

// Frame `index` of a movie, decoded by the ffmpeg program.
QImage decodedFrame(const std::filesystem::path& file, long index)
{
    const auto result = test::runProgram({ "ffmpeg", "-v", "error", "-i", file.string(), "-vf",
        "select=eq(n\\," + std::to_string(index) + ")", "-frames:v", "1", "-f", "image2pipe",
        "-vcodec", "png", "-" });
    return QImage::fromData(
        reinterpret_cast<const uchar*>(result.output.data()), int(result.output.size()), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

// Left out: the canvas's rounded corners and its outermost pixels, which the window's colour
// covers (in part); `r` pixels from the corners.
bool outside(int x, int y, int w, int h, int r)
{
    const int edge = std::max(1, r / 5);
    return ((x < r || x >= w - r) && (y < r || y >= h - r)) || x < edge || y < edge || x >= w - edge
        || y >= h - edge;
}

// The peak signal-to-noise ratio of two pictures of one size, in dB.
double psnr(const QImage& a, const QImage& b)
{
    double squares = 0;
    long count = 0;
    const int w = a.width(), h = a.height(), r = std::max(2, h / 40);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (outside(x, y, w, h, r))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : { qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q) })
                squares += double(d) * d;
            count += 3;
        }
    const double mse = squares / std::max(1L, count);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// Where the layers lie, as fractions of the canvas: the bounding boxes of the screen's pixels
// (half green), the camera's (lime) and the cursor's (white).
struct Layers {
    struct Box {
        bool found = false;
        double x0 = 1, y0 = 1, x1 = 0, y1 = 0;
    };
    Box screen, camera, cursor;

    static Layers of(const QImage& image)
    {
        Layers layers;
        const int w = image.width(), h = image.height();
        const auto take = [&](Box& box, int x, int y) {
            box.found = true;
            box.x0 = std::min(box.x0, double(x) / w);
            box.y0 = std::min(box.y0, double(y) / h);
            box.x1 = std::max(box.x1, double(x + 1) / w);
            box.y1 = std::max(box.y1, double(y + 1) / h);
        };
        const auto screen = [](QRgb p) { return qGreen(p) > 110 && qGreen(p) < 150; };
        const auto camera = [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; };
        // The screen and the camera where their pixels and all eight around are theirs: the
        // blend of an edge with what lies beside it takes any colour.
        const auto inside = [&](int x, int y, auto is) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (!is(image.pixel(
                            std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1))))
                        return false;
            return true;
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (outside(x, y, w, h, 10))
                    continue;
                const QRgb p = image.pixel(x, y);
                if (inside(x, y, screen))
                    take(layers.screen, x, y);
                else if (inside(x, y, camera))
                    take(layers.camera, x, y);
                else if (qRed(p) > 225 && qGreen(p) > 225 && qBlue(p) > 225)
                    take(layers.cursor, x, y);
            }
        return layers;
    }
    std::string text() const
    {
        std::string text;
        const std::pair<const char*, const Box*> boxes[]
            = { { "screen", &screen }, { "camera", &camera }, { "cursor", &cursor } };
        for (const auto& [name, box] : boxes) {
            char part[96];
            if (box->found)
                std::snprintf(part, sizeof part, "%s x %.3f-%.3f y %.3f-%.3f; ", name, box->x0,
                    box->x1, box->y0, box->y1);
            else
                std::snprintf(part, sizeof part, "%s none; ", name);
            text += part;
        }
        return text;
    }
};

// Whether two boxes lie alike: edges within `tolerance` of the canvas.
bool alike(const Layers::Box& a, const Layers::Box& b, double tolerance)
{
    if (a.found != b.found)
        return false;
    return !a.found
        || (std::abs(a.x0 - b.x0) <= tolerance && std::abs(a.x1 - b.x1) <= tolerance
            && std::abs(a.y0 - b.y0) <= tolerance && std::abs(a.y1 - b.y1) <= tolerance);
}

class TrimmerPreviewExportIntegrationTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!test::haveX11())
            return;
        dir = new test::TempDir;
        const auto package = *dir / "package";
        std::filesystem::create_directories(package);
        const std::string length = ":duration=" + std::to_string(kSeconds);
        // Pictures whose every place has a colour of its own, so that a picture moved, cropped,
        // scaled or zoomed elsewhere differs everywhere, and that change smoothly, so that the
        // scalers' and the encoder's fraction of a pixel does not: the screen red across and
        // blue down at half green, the camera, of another shape, lime.
        ASSERT_TRUE(makeMovie(package / ".screen.mov",
            "color=c=black:size=640x360:rate=30" + length
                + ",geq=r='255*X/W':g='128':b='255*Y/H'"));
        ASSERT_TRUE(makeMovie(package / ".camera.mov",
            "color=c=black:size=480x360:rate=30" + length
                + ",geq=r='50*X/W':g='205+50*Y/H':b='20'"));
        RecordingMetadata metadata(kSeconds, { 640, 360 }, 30);
        // The cursor rests, then crosses the screen early in the zoom, which follows it.
        for (int i = 0; i <= int(kSeconds * 30); ++i) {
            const double t = i / 30.0;
            const double u = std::clamp((t - 1.1) / 0.5, 0.0, 1.0);
            metadata.cursorPositions.emplace_back(
                t, platform::Point { 0.25 + 0.55 * u, 0.3 + 0.45 * u });
        }
        metadata.cursorClicks.emplace_back(1.3, platform::Point { 0.5, 0.5 }, ClickType::leftClick);
        ZoomSegment zoom(1.0, 2.2, 2.0, 0.3, 0.3);
        zoom.followCursor = true;
        metadata.zoomSegments = { zoom };
        test::writeMetadata(package / ".metadata.json", metadata);

        // The same recording with a camera that stopped early: its movie ends at kCameraEnd.
        const auto shortCamera = *dir / "short camera";
        std::filesystem::create_directories(shortCamera);
        for (const char* file : { ".screen.mov", ".metadata.json" })
            std::filesystem::copy_file(package / file, shortCamera / file);
        ASSERT_TRUE(makeMovie(shortCamera / ".camera.mov",
            "color=c=black:size=480x360:rate=30:duration=" + std::to_string(kCameraEnd)
                + ",geq=r='50*X/W':g='205+50*Y/H':b='20'"));
    }
    static void TearDownTestSuite() { delete dir; }
    // Each case of `cases` in the trimmer opened on the package: paused at each of kTimes, the
    // canvas the server shows beside the export's frame of that time. The camera shows where the
    // case has it before `cameraEnd`, and nowhere after.
    static void expectThePausedPreviewIsTheExportsFrame(
        const std::string& package, std::span<const Case> cases, double cameraEnd);
    void SetUp() override
    {
        if (!test::haveX11() || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs the X server";
    }
    static test::TempDir* dir;
};

test::TempDir* TrimmerPreviewExportIntegrationTest::dir = nullptr;

} // namespace

void TrimmerPreviewExportIntegrationTest::expectThePausedPreviewIsTheExportsFrame(
    const std::string& package, std::span<const Case> cases, double cameraEnd)
{
    auto view = test::openTrimmer(*dir / package / ".screen.mov");
    ASSERT_FALSE(view->model().isLoading());
    // A canvas about 450 points high, where a cursor is ten.
    view->resize(1600, 1000);
    ASSERT_TRUE(waitUntil([&] { return view->size() == QSize(1600, 1000); }));
    ASSERT_TRUE(waitUntil([&] { return view->videoNaturalSize().width == 640; }));
    ASSERT_TRUE(waitUntil([&] { return view->hasCameraTrack(); }, std::chrono::seconds(30)));
    auto& model = view->model();
    auto& preview = view->preview();
    ASSERT_TRUE(waitUntil([&] { return model.zoomSegmentList().size() == 1; }));
    BackgroundSettings background = model.backgroundSettings();
    background.type = StudioBackgroundType::gradient;
    background.gradient = gradientSettings(GradientPreset::purple);
    model.setBackgroundSettings(background);

    // The picture and the time of the preview's last paint.
    std::pair<double, double> painted { -1, -1 };
    // Paints counted, and the count when the camera's picture last changed: the camera's
    // picture of a time may come before or after the recording's, and the preview shows it
    // from the next paint on.
    int paints = 0, paintsAtCameraPicture = 0;
    QObject::connect(&preview, &TrimmerPreview::framePainted, [&](double frame, double at) {
        painted = { frame, at };
        ++paints;
    });
    QObject::connect(view->cameraPlayer().get(), &platform::Player::frameChanged,
        [&] { paintsAtCameraPicture = paints; });
    // The canvas as the server shows it, once that is what the window paints. The canvas is
    // looked up each time: a change of case shows or hides controls beside the preview, and the
    // window lays itself out again a few turns of the event loop later, growing or shrinking it.
    auto shownCanvas = [&] {
        QImage shown;
        const bool painted = waitUntil([&] {
            const QRect canvas = preview.canvasRect().toAlignedRect().translated(
                preview.mapTo(view.get(), QPoint()));
            shown = view->screen()->grabWindow(view->winId()).toImage().copy(canvas);
            shown = shown.convertToFormat(QImage::Format_RGB32);
            return shown == view->grab(canvas).toImage().convertToFormat(QImage::Format_RGB32);
        });
        return painted ? shown : QImage();
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->settings().change([&](TrimmerSettings& s) {
            s.selectedAspect = c.aspect;
            s.verticalStack = c.verticalStack;
            s.paddingPixels = c.padding;
            s.includeCameraInExport = c.camera;
            s.cameraShape = c.shape;
        });
        model.setBackgroundEnabled(c.background);
        if (c.camera) {
            ASSERT_TRUE(waitUntil([&] { return view->cameraPlayer()->latestFrame() != nullptr; }));
        }

        std::vector<QImage> shown;
        for (const double t : kTimes) {
            model.seek(t, true);
            // The player makes a paused picture again when it is painted larger than it was
            // made: the picture compared is the one made at the size it is painted at (the
            // canvas's size once the window has laid itself out for the case).
            int sharp = 0;
            ASSERT_TRUE(waitUntil([&] {
                const CanvasLayout layout = preview.layoutAt(t);
                const double drawn = layout.kind == CanvasLayout::Kind::verticalStack
                    ? layout.screenPane.target.width
                    : layout.screen.width / std::max(1.0, layout.zoom.scale);
                sharp = std::min(640, int(drawn * preview.devicePixelRatioF()) - 2);
                const auto frame = model.playerView().latestFrame();
                return frame && std::abs(frame->time.seconds() - (t - 1.0 / 120)) < 0.01
                    && frame->width() >= sharp;
            })) << t
                << ": a picture " << sharp << " wide";
            // Painted: the recording's picture of the time, with the cursor and zoom of it.
            ASSERT_TRUE(waitUntil([&] {
                return std::abs(painted.first - (t - 1.0 / 120)) < 0.01
                    && std::abs(painted.second - t) < 1e-6;
            })) << t
                << ": painted " << painted.first << " at " << painted.second;
            if (c.camera && t < cameraEnd) {
                // The camera's picture from after the seek (the camera player seeks to within a
                // few of its frames), painted.
                ASSERT_TRUE(waitUntil([&] {
                    const auto frame = view->cameraPlayer()->latestFrame();
                    return frame && std::abs(frame->time.seconds() - t) < 0.25
                        && paints > paintsAtCameraPicture;
                })) << t
                    << ": the camera's picture";
            }
            shown.push_back(shownCanvas());
            ASSERT_FALSE(shown.back().isNull())
                << "the server does not show what the window paints";
        }

        view->exportEditedVideo();
        ASSERT_TRUE(
            waitUntil([&] { return view->currentAlert() != nullptr; }, std::chrono::seconds(300)));
        ASSERT_EQ(view->currentAlert()->text(), "Export Successful")
            << view->currentAlert()->informativeText().toStdString();
        // Named after the package, beside it.
        const std::filesystem::path written = *dir
            / view->currentAlert()->informativeText().section(QLatin1Char('\n'), 1).toStdString();
        test::buttonNamed(view->currentAlert(), "OK")->click();

        for (std::size_t i = 0; i < shown.size(); ++i) {
            const long frame = std::lround(std::floor(kTimes[i] * 60));
            const QImage exported = decodedFrame(written, frame);
            ASSERT_FALSE(exported.isNull()) << written;
            EXPECT_NEAR(double(exported.width()) / exported.height(),
                double(shown[i].width()) / shown[i].height(), 0.02);
            const QImage& a = shown[i];
            const QImage b
                = exported.scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const std::string stem = std::string(c.name) + " at " + std::to_string(kTimes[i]);
            a.save(QString::fromStdString(test::outputFile("preview, " + stem + ".png").string()));
            b.save(QString::fromStdString(test::outputFile("export, " + stem + ".png").string()));
            // Each compared pixel the mean of 2 × 2 of the canvas's.
            const QSize half = a.size() / 2;
            const double ratio
                = psnr(a.scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                    b.scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            const Layers previewLayers = Layers::of(a), exportLayers = Layers::of(b);
            std::printf("%s: PSNR %.1f dB\n   preview: %s\n   export:  %s\n", stem.c_str(), ratio,
                previewLayers.text().c_str(), exportLayers.text().c_str());
            EXPECT_GE(ratio, 30) << stem;
            // Each layer's edges within 1 % of the canvas, 4 points of 450.
            EXPECT_TRUE(alike(previewLayers.screen, exportLayers.screen, 0.01)) << stem;
            EXPECT_TRUE(alike(previewLayers.camera, exportLayers.camera, 0.01)) << stem;
            EXPECT_TRUE(alike(previewLayers.cursor, exportLayers.cursor, 0.01)) << stem;
            EXPECT_EQ(exportLayers.camera.found, c.camera && kTimes[i] < cameraEnd) << stem;
        }
        std::filesystem::remove(written);
    }
    view->discardAndClose();
}

TEST_F(TrimmerPreviewExportIntegrationTest, ThePausedPreviewIsTheExportsFrame)
{
    expectThePausedPreviewIsTheExportsFrame("package", kCases, kSeconds);
}

// Past the camera movie's end the export's frames have no camera picture, the vertical stack's
// falling back to the standard layout: the preview, whose camera player keeps its last picture
// there, shows none either.
TEST_F(TrimmerPreviewExportIntegrationTest, PastTheCamerasEndNeitherShowsTheCamera)
{
    const Case cases[] = {
        { "camera ending early", OutputAspectRatio::ratio16x9, false, true, 120, true,
            CameraShape::squircle },
        { "vertical stack, camera ending early", OutputAspectRatio::original, true, true, 120, true,
            CameraShape::squircle },
    };
    static_assert(kTimes[0] < kCameraEnd && kTimes[1] > kCameraEnd);
    expectThePausedPreviewIsTheExportsFrame("short camera", cases, kCameraEnd);
}

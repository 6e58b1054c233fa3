// Fine lines of a recording stay whole in the trimmer's preview: a 1080p screen movie of
// one-pixel lines, as the server shows the canvas.
// - Under a 2× zoom: steep and shallow lines in a window that paints the movie at under half its
//   size, so that the player makes its pictures small and the zoom enlarges them again; paused
//   inside the zoom, and each of the pictures looked at while playing through it (pictures the
//   decode-ahead workers made; ten at least): across the middle of the zoomed screen every row
//   and every column still crosses a line, darker than the white around it.
// - The first picture of a window opened at the screen's size, before any play or seek: every
//   line of a grid (47 columns, 26 rows) shows, as in every later picture.

#include "ui/trimmer/TrimmerPreview.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "MovieFixtures.h"
#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "UseX11BeforeMain.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerView.h"
#include "platform/playback/VideoFrame.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace qv;
using qv::test::waitUntil;

constexpr double kSeconds = 4;

// Rows and columns of the middle fifth of the canvas (each way) on which no pixel is darker than
// the white's 255 by 25: where a line is gone.
int gapsIn(const QImage& canvas)
{
    const int w = canvas.width(), h = canvas.height();
    const int x0 = w * 2 / 5, x1 = w * 3 / 5, y0 = h * 2 / 5, y1 = h * 3 / 5;
    const auto grey = [&](int x, int y) {
        const QRgb p = canvas.pixel(x, y);
        return (qRed(p) + qGreen(p) + qBlue(p)) / 3;
    };
    int gaps = 0;
    for (int y = y0; y < y1; ++y) {
        int dark = 255;
        for (int x = x0; x < x1; ++x)
            dark = std::min(dark, grey(x, y));
        gaps += dark > 230;
    }
    for (int x = x0; x < x1; ++x) {
        int dark = 255;
        for (int y = y0; y < y1; ++y)
            dark = std::min(dark, grey(x, y));
        gaps += dark > 230;
    }
    return gaps;
}

// The grid: one-pixel black lines on white, every 41st column and row from the 20th.
constexpr int kGridFirst = 20, kGridStep = 41;

bool makeGridMovie(const std::filesystem::path& file, double seconds)
{
    const std::string line = "eq(mod(X-" + std::to_string(kGridFirst) + "\\,"
        + std::to_string(kGridStep) + ")\\,0)+eq(mod(Y-" + std::to_string(kGridFirst) + "\\,"
        + std::to_string(kGridStep) + ")\\,0)";
    const std::string graph = "color=c=white:s=1920x1080:r=30:d=" + std::to_string(seconds)
        + ",format=gray,geq=lum='if(" + line + "\\,0\\,255)'";
    return test::runProgram({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-c:v",
                                "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt",
                                "yuv420p", "-g", "30", file.string() })
               .exitCode
        == 0;
}

struct MissingLines {
    int columns = 0, rows = 0;
    int total() const { return columns + rows; }
};

// The grid's lines that `canvas` does not show where `screen` (its picture, in canvas pixels)
// puts them: a line shows when, between each pair of lines across it, the pixel on it or beside
// it is darker than the white's 255 by 25.
MissingLines missingGridLines(const QImage& canvas, const platform::Rect& screen)
{
    const auto grey = [&](int x, int y) {
        const QRgb p = canvas.pixel(
            std::clamp(x, 0, canvas.width() - 1), std::clamp(y, 0, canvas.height() - 1));
        return (qRed(p) + qGreen(p) + qBlue(p)) / 3;
    };
    const double sx = screen.width / 1920, sy = screen.height / 1080;
    const auto shows = [&](bool column, double at) {
        const int length = column ? 1080 : 1920;
        for (int across = kGridFirst + kGridStep / 2; across < length; across += kGridStep) {
            int dark = 255;
            for (int d = -1; d <= 1; ++d) {
                const int x = column ? int(std::floor(screen.x + at * sx)) + d
                                     : int(std::floor(screen.x + (across + 0.5) * sx));
                const int y = column ? int(std::floor(screen.y + (across + 0.5) * sy))
                                     : int(std::floor(screen.y + at * sy)) + d;
                dark = std::min(dark, grey(x, y));
            }
            if (dark > 230)
                return false;
        }
        return true;
    };
    MissingLines missing;
    for (int x = kGridFirst; x < 1920; x += kGridStep)
        missing.columns += !shows(true, x + 0.5);
    for (int y = kGridFirst; y < 1080; y += kGridStep)
        missing.rows += !shows(false, y + 0.5);
    return missing;
}

class TrimmerPreviewFineLinesIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveX11() || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs the X server";
    }
};

} // namespace

TEST_F(TrimmerPreviewFineLinesIntegrationTest, OnePixelLinesStayWholeUnderATwofoldZoom)
{
    test::TempDir dir;
    const auto package = dir / "package";
    std::filesystem::create_directories(package);
    ASSERT_TRUE(test::makeFineLinesMovie(package / ".screen.mov", { 1920, 1080 }, kSeconds));
    RecordingMetadata metadata(kSeconds, { 1920, 1080 }, 30);
    ZoomSegment zoom(0.6, 3.6, 2.0, 0.3, 0.3);
    zoom.focusPoint = platform::Point { 0.5, 0.5 };
    metadata.zoomSegments = { zoom };
    test::writeMetadata(package / ".metadata.json", metadata);

    auto view = test::openTrimmer(package / ".screen.mov");
    ASSERT_FALSE(view->model().isLoading());
    ASSERT_TRUE(waitUntil([&] { return view->videoNaturalSize().width == 1920; }));
    auto& model = view->model();
    auto& preview = view->preview();
    ASSERT_TRUE(waitUntil([&] { return model.zoomSegmentList().size() == 1; }));
    double paintedAt = -1;
    QObject::connect(
        &preview, &ui::TrimmerPreview::framePainted, [&](double, double at) { paintedAt = at; });
    const auto shownCanvas = [&] {
        const QRect canvas
            = preview.canvasRect().toAlignedRect().translated(preview.mapTo(view.get(), QPoint()));
        return view->screen()->grabWindow(view->winId()).toImage().copy(canvas);
    };

    // Paused in the zoom: the picture made at the size it is painted at, under half the movie's.
    const double t = 2.0;
    model.seek(t, true);
    ASSERT_TRUE(waitUntil([&] {
        const auto frame = model.playerView().latestFrame();
        return frame && std::abs(frame->time.seconds() - t) < 0.04
            && std::abs(paintedAt - t) < 1e-6;
    }));
    ASSERT_GT(preview.layoutAt(t).zoom.scale, 1.99);
    ASSERT_LT(model.playerView().latestFrame()->width() * 2, 1920);
    QImage shown;
    // Once the server shows the paint.
    EXPECT_TRUE(waitUntil([&] {
        shown = shownCanvas();
        return gapsIn(shown) == 0;
    })) << gapsIn(shown)
        << " rows and columns without a line";
    shown.save(QString::fromStdString(test::outputFile("fine lines, paused.png").string()));

    // Playing through the zoom: a look at each new picture painted inside it, every one
    // checked, until ten were looked at (a starved machine grabs the server's picture slowly:
    // another run then).
    const auto& player = *model.playerView().player();
    int looked = 0;
    for (int run = 0; run < 10 && looked < 10; ++run) {
        model.seek(0.9, true);
        ASSERT_TRUE(waitUntil([&] { return std::abs(paintedAt - 0.9) < 1e-6; }));
        view->togglePlayback();
        ASSERT_TRUE(waitUntil([&] { return player.currentTime().seconds() > 0.9; }));
        while (player.rate() > 0 && player.currentTime().seconds() < 3.2) {
            const double at = paintedAt;
            const QImage canvas = shownCanvas();
            if (at > 1.0 && at < 3.2 && preview.layoutAt(at).zoom.scale > 1.99) {
                ++looked;
                const int gaps = gapsIn(canvas);
                EXPECT_EQ(gaps, 0) << "playing at " << at << " s";
                if (gaps > 0)
                    canvas.save(QString::fromStdString(
                        test::outputFile("fine lines, playing " + std::to_string(at) + ".png")
                            .string()));
            }
            // The next look at the next picture.
            waitUntil([&] { return paintedAt != at; });
        }
        if (player.rate() > 0)
            view->togglePlayback();
    }
    std::printf("playing: %d pictures looked at inside the zoom\n", looked);
    EXPECT_GE(looked, 10);
    view->discardAndClose();
}

TEST_F(TrimmerPreviewFineLinesIntegrationTest, TheFirstPictureShowsEveryLineOfAGrid)
{
    test::TempDir dir;
    const auto package = dir / "package";
    std::filesystem::create_directories(package);
    ASSERT_TRUE(makeGridMovie(package / ".screen.mov", 2));
    test::writeMetadata(package / ".metadata.json", RecordingMetadata(2, { 1920, 1080 }, 30));

    // At the screen's size (maximized; no window manager places it here).
    auto view = std::make_unique<ui::VideoTrimmerView>(package / ".screen.mov");
    auto& preview = view->preview();
    double paintedFrame = -1;
    QObject::connect(&preview, &ui::TrimmerPreview::framePainted,
        [&](double frame, double) { paintedFrame = frame; });
    view->show();
    const QSize maximized = view->screen()->availableGeometry().size();
    view->resize(maximized);
    ASSERT_TRUE(waitUntil([&] { return view->size() == maximized; }));
    ASSERT_TRUE(waitUntil([&] { return !view->model().isLoading(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(
        waitUntil([&] { return view->videoNaturalSize().width == 1920 && paintedFrame == 0; }));

    // The picture as the server shows it, once it shows every line, at the window's size; then
    // in a smaller window (the picture made for the larger one is no longer the one to draw).
    for (const QSize size : { maximized, QSize(maximized.width(), maximized.height() - 160) }) {
        view->resize(size);
        ASSERT_TRUE(waitUntil([&] { return view->size() == size; }));
        const auto layout = preview.layoutAt(0);
        ASSERT_NEAR(layout.zoom.scale, 1, 1e-9);
        // Under the movie's size: the picture is made smaller, or scaled down as it is drawn.
        ASSERT_LT(layout.screen.width, 1900);
        const QRect canvas
            = preview.canvasRect().toAlignedRect().translated(preview.mapTo(view.get(), QPoint()));
        QImage shown;
        MissingLines missing;
        const bool whole = waitUntil([&] {
            shown = view->screen()->grabWindow(view->winId()).toImage().copy(canvas);
            missing = missingGridLines(shown, layout.screen);
            return missing.total() == 0;
        });
        const auto picture = view->model().playerView().latestFrame();
        std::printf("first picture (%d px wide) on a canvas %d px wide: %d of 47 columns and %d of "
                    "26 rows missing\n",
            picture->width(), int(layout.screen.width), missing.columns, missing.rows);
        EXPECT_TRUE(whole) << missing.columns << " columns and " << missing.rows
                           << " rows of the grid missing, " << size.width() << " wide";
        shown.save(QString::fromStdString(
            test::outputFile("fine grid, first picture, " + std::to_string(size.width()) + ".png")
                .string()));
        EXPECT_EQ(picture->time.seconds(), 0) << "no seek";
    }
    view->discardAndClose();
}

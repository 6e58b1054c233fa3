// Fine lines of a recording stay whole in the trimmer's preview under a 2× zoom: a 1080p screen
// movie of one-pixel lines, steep and shallow, opened in a window that paints it at under half
// its size, so that the player makes its pictures small and the zoom enlarges them again. The
// canvas as the server shows it, paused inside the zoom and while playing through it (pictures
// the decode-ahead workers made): across the middle of the zoomed screen every row and every
// column still crosses a line, darker than the white around it.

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

    // Playing through the zoom: every canvas the server shows meanwhile.
    model.seek(0.9, true);
    ASSERT_TRUE(waitUntil([&] { return std::abs(paintedAt - 0.9) < 1e-6; }));
    view->togglePlayback();
    int looked = 0;
    const auto& player = *model.playerView().player();
    while (player.currentTime().seconds() < 3.2 && looked < 200) {
        const double now = player.currentTime().seconds();
        const QImage canvas = shownCanvas();
        if (now > 1.0 && preview.layoutAt(now).zoom.scale > 1.99) {
            ++looked;
            const int gaps = gapsIn(canvas);
            EXPECT_EQ(gaps, 0) << "at " << now << " s";
            if (gaps > 0)
                canvas.save(QString::fromStdString(
                    test::outputFile("fine lines, playing " + std::to_string(now) + ".png")
                        .string()));
        }
        // The next look once the clock has moved on by a few frames.
        waitUntil([&] { return player.currentTime().seconds() > now + 0.05; });
    }
    view->togglePlayback();
    // A starved machine grabs the server's picture slowly: one look while playing at least.
    EXPECT_GE(looked, 1);
    view->discardAndClose();
}

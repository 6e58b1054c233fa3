// The trimmer's preview on the offscreen platform, drawing a real movie: the 9:16 stack's screen
// panel zoomed about the zoom's centre within the panel.
#include "ui/trimmer/TrimmerPreview.h"
#include "ui/timeline/CameraPiPOverlay.h"
#include "ui/trimmer/TrimmerSelection.h"
#include "ui/trimmer/TrimmerSettingsStore.h"

#include "TestSupport.h"
#include "editing/EditorPlaybackClock.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerView.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using namespace qv;
using namespace qv::ui;
using qv::test::waitUntil;

bool isRed(QColor c)
{
    return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}

bool isBlue(QColor c)
{
    return c.blue() > 180 && c.red() < 80 && c.green() < 80;
}

} // namespace

TEST(TrimmerPreview, TheVerticalStacksScreenPanelZoomsAboutTheCentreWithinThePanel)
{
    // 640 × 360: red above the middle, blue below it.
    test::TempDir dir;
    const auto movie = dir / "halves.mov";
    ASSERT_EQ(test::runProgram({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "color=c=red:size=640x360:rate=30:duration=6,"
                                   "drawbox=x=0:y=180:w=640:h=180:color=blue:t=fill",
                                   "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                   movie.string() })
                  .exitCode,
        0);
    VideoTrimmerViewModel model;
    bool loaded = false;
    std::optional<platform::MediaError> failure;
    model.loadVideo(movie, [&](auto error) {
        failure = error;
        loaded = true;
    });
    ASSERT_TRUE(waitUntil([&] { return loaded; }, std::chrono::seconds(30)));
    ASSERT_FALSE(failure);
    // A 2× zoom from 1 to 5 s on the middle of the lower half.
    ZoomSegment zoom(1, 5, 2.0);
    zoom.focusPoint = platform::Point { 0.5, 0.75 };
    model.setZoomSegments({ zoom });

    TrimmerSettingsStore settings;
    settings.change([](TrimmerSettings& s) {
        s.verticalStack = true;
        s.includeCameraInExport = true;
    });
    TrimmerSelection selection;
    auto camera = std::make_shared<platform::Player>();
    CameraPiPOverlay pip(camera);
    TrimmerPreview preview(model, settings.value(), selection, camera, pip);
    preview.setVideoNaturalSize({ 640, 360 });
    preview.setHasCameraTrack(true);
    preview.resize(960, 540);
    preview.show();
    ASSERT_TRUE(preview.showsVerticalStack());
    ASSERT_TRUE(waitUntil([&] { return model.playerView().latestFrame() != nullptr; }));

    const QRectF canvas = preview.canvasRect();
    const platform::Rect pane = preview.layoutAt(0.1).screenPane.pane;
    const QRectF panel
        = QRectF(pane.x, pane.y, pane.width, pane.height).translated(canvas.topLeft());
    const auto at = [&](const QImage& shot, double fraction) {
        return shot.pixelColor(
            QPointF(panel.center().x(), panel.top() + fraction * panel.height()).toPoint());
    };

    // Outside the zoom: red above the panel's middle, blue below.
    model.playbackClock().setCurrentTime(0.1);
    ASSERT_TRUE(waitUntil([&] { return preview.currentTime() == 0.1; }));
    QImage shot = preview.grab().toImage();
    EXPECT_TRUE(isRed(at(shot, 0.25))) << at(shot, 0.25).name().toStdString();
    EXPECT_TRUE(isBlue(at(shot, 0.75))) << at(shot, 0.75).name().toStdString();

    // Zoomed: the lower half of the picture fills the panel, from its top to its bottom.
    model.playbackClock().setCurrentTime(3);
    ASSERT_TRUE(waitUntil([&] { return preview.currentTime() == 3; }));
    shot = preview.grab().toImage();
    for (const double fraction : { 0.05, 0.5, 0.95 })
        EXPECT_TRUE(isBlue(at(shot, fraction)))
            << fraction << ": " << at(shot, fraction).name().toStdString();
    model.cleanup();
}

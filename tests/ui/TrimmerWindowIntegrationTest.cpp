// The trimmer window on the X server: the preview's pixels (padding, rounded corners, the camera
// picture, the 9:16 panels) on a 960 × 540 canvas, and screenshots of the window loading, loaded,
// with every card open, in 9:16, exporting and with each alert, saved beside the test program
// for a person to look at.
#include "ui/timeline/CameraPiPOverlay.h"
#include "ui/trimmer/SwitchToggle.h"
#include "ui/trimmer/TrimmerPreview.h"
#include "ui/trimmer/TrimmerSelection.h"
#include "ui/trimmer/TrimmerSettingsStore.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "UseX11BeforeMain.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerItem.h"
#include "platform/playback/PlayerView.h"
#include "platform/playback/VideoFrame.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace qv;
using namespace qv::ui;
using qv::test::waitUntil;

bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string name(QColor c)
{
    return c.name().toStdString();
}

void save(QWidget& widget, const char* file)
{
    widget.grab().save(QString::fromLatin1(file));
}

// A window's pixels as the X server shows them (grab() paints a picture through Qt instead).
QImage onServer(QWidget& window)
{
    return window.screen()->grabWindow(window.winId()).toImage();
}

template <class T> T* child(QWidget& view, const char* name)
{
    return view.findChild<T*>(QString::fromLatin1(name));
}

class TrimmerWindowIntegrationTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!test::haveX11())
            return;
        dir = new test::TempDir;
        std::filesystem::create_directories(*dir / "package");
        ASSERT_TRUE(test::makeMovie(
            *dir / "package" / ".screen.mov", "color=c=red:size=1920x1080:rate=30", 3));
        ASSERT_TRUE(test::makeMovie(
            *dir / "package" / ".camera.mov", "color=c=lime:size=640x640:rate=30", 3));
        RecordingMetadata metadata(3, { 1920, 1080 }, 30);
        for (int i = 0; i < 30; ++i)
            metadata.cursorPositions.emplace_back(
                i * 0.1, platform::Point { 0.3 + 0.01 * i, 0.45 });
        metadata.zoomSegments = { ZoomSegment(1.5, 2.5) };
        test::writeMetadata(*dir / "package" / ".metadata.json", metadata);
    }
    static void TearDownTestSuite() { delete dir; }
    void SetUp() override
    {
        if (!test::haveX11() || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs the X server";
    }
    static test::TempDir* dir;
};

test::TempDir* TrimmerWindowIntegrationTest::dir = nullptr;

} // namespace

TEST_F(TrimmerWindowIntegrationTest, ThePreviewPadsRoundsStacksAndShowsTheCamera)
{
    VideoTrimmerViewModel model;
    std::optional<platform::MediaError> failure;
    bool loaded = false;
    model.loadVideo(*dir / "package" / ".screen.mov", [&](auto error) {
        failure = error;
        loaded = true;
    });
    ASSERT_TRUE(waitUntil([&] { return loaded; }, std::chrono::seconds(30)));
    ASSERT_FALSE(failure);
    TrimmerSettingsStore settings;
    TrimmerSelection selection;
    auto camera = std::make_shared<platform::Player>();
    CameraPiPOverlay pip(camera);
    TrimmerPreview preview(model, settings.value(), selection, camera, pip);
    preview.setVideoNaturalSize({ 1920, 1080 });
    preview.resize(960, 540);
    preview.show();
    ASSERT_TRUE(waitUntil([&] { return model.playerView().latestFrame() != nullptr; }));
    ASSERT_EQ(preview.canvasRect(), QRectF(0, 0, 960, 540));

    // Background off: the red picture fills the canvas (its corners rounded by 8).
    QImage shot = preview.grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(4, 4), Qt::red)) << name(shot.pixelColor(4, 4));
    EXPECT_TRUE(near(shot.pixelColor(480, 270), Qt::red));
    const QColor window = preview.palette().color(QPalette::Window);
    for (QPoint corner : { QPoint(0, 0), QPoint(959, 0), QPoint(0, 539), QPoint(959, 539) })
        EXPECT_EQ(shot.pixelColor(corner), window)
            << "the canvas's corner " << corner.x() << "," << corner.y() << ": "
            << name(shot.pixelColor(corner));

    // On: 60 points of gradient all round (120 pixels at 1080), corner radius 14.
    model.setBackgroundEnabled(true);
    BackgroundSettings background = model.backgroundSettings();
    background.gradient = gradientSettings(GradientPreset::purple);
    model.setBackgroundSettings(background);
    shot = preview.grab().toImage();
    shot.save(QStringLiteral("trimmer-preview-padded.png"));
    EXPECT_FALSE(near(shot.pixelColor(30, 270), Qt::red)) << name(shot.pixelColor(30, 270));
    EXPECT_FALSE(near(shot.pixelColor(58, 270), Qt::red));
    EXPECT_TRUE(near(shot.pixelColor(63, 270), Qt::red)) << name(shot.pixelColor(63, 270));
    EXPECT_TRUE(near(shot.pixelColor(896, 270), Qt::red));
    EXPECT_FALSE(near(shot.pixelColor(903, 270), Qt::red));
    EXPECT_FALSE(near(shot.pixelColor(62, 62), Qt::red)) << "a rounded corner";
    EXPECT_TRUE(near(shot.pixelColor(74, 62), Qt::red)) << "the top edge past the corner";
    EXPECT_TRUE(near(shot.pixelColor(63, 74), Qt::red)) << "the left edge past the corner";

    // The background is kept between paints: a new one shows at the next.
    background.type = StudioBackgroundType::solidColor;
    background.color = CodableColor(0, 0, 1);
    model.setBackgroundSettings(background);
    shot = preview.grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(30, 270), Qt::blue)) << name(shot.pixelColor(30, 270));
    EXPECT_TRUE(near(shot.pixelColor(480, 270), Qt::red));

    // The camera picture, where its centre and width put it.
    camera->replaceCurrentItem(std::make_shared<platform::PlayerItem>(
        platform::Asset::make(*dir / "package" / ".camera.mov")));
    ASSERT_TRUE(waitUntil([&] { return camera->latestFrame() != nullptr; }));
    settings.change([](TrimmerSettings& s) { s.includeCameraInExport = true; });
    preview.setHasCameraTrack(true);
    shot = preview.grab().toImage();
    shot.save(QStringLiteral("trimmer-preview-camera.png"));
    const QRectF picture = CameraPiPOverlay::pictureRect({ 960, 540 }, pip.input());
    EXPECT_TRUE(near(shot.pixelColor(picture.center().toPoint()), QColor(0, 255, 0)))
        << name(shot.pixelColor(picture.center().toPoint()));

    // 9:16: the camera panel above, the screen below, on a 303.75 × 540 canvas.
    settings.change([](TrimmerSettings& s) { s.verticalStack = true; });
    shot = preview.grab().toImage();
    shot.save(QStringLiteral("trimmer-preview-vertical.png"));
    const QRectF canvas = preview.canvasRect();
    EXPECT_NEAR(canvas.width(), 303.75, 0.01);
    const QPoint cameraPanel
        = (canvas.topLeft() + QPointF(canvas.width() / 2, 540 * 0.17)).toPoint();
    const QPoint screenPanel
        = (canvas.topLeft() + QPointF(canvas.width() / 2, 540 * 0.7)).toPoint();
    EXPECT_TRUE(near(shot.pixelColor(cameraPanel), QColor(0, 255, 0)))
        << name(shot.pixelColor(cameraPanel));
    EXPECT_TRUE(near(shot.pixelColor(screenPanel), Qt::red)) << name(shot.pixelColor(screenPanel));
    EXPECT_FALSE(near(shot.pixelColor(int(canvas.left()) + 3, 270), Qt::red))
        << "the panel's inset";
    model.cleanup();
}

TEST_F(TrimmerWindowIntegrationTest, ScreenshotsOfTheWindowInEachState)
{
    test::TempDir out;
    std::filesystem::copy(*dir / "package", out / "package");
    const auto movie = out / "package" / ".screen.mov";
    auto view = std::make_unique<VideoTrimmerView>(movie);
    view->resize(1200, 750);
    view->show();
    save(*view, "trimmer-loading.png");
    ASSERT_TRUE(waitUntil([&] { return !view->model().isLoading(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] { return view->hasCameraTrack(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] { return view->model().metadata(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] { return view->model().playerView().latestFrame() != nullptr; }));
    save(*view, "trimmer-loaded.png");
    // On screen too: the red recording fills the middle of the preview.
    const QPoint previewMiddle = view->preview().mapTo(view.get(), view->preview().rect().center());
    ASSERT_TRUE(waitUntil([&] { return near(onServer(*view).pixelColor(previewMiddle), Qt::red); }))
        << name(onServer(*view).pixelColor(previewMiddle));
    // The preview shows through a window of its own beside Qt's: every widget stays Qt's.
    for (QWidget* each : view->findChildren<QWidget*>()) {
        if (!each->isWindow()) {
            EXPECT_EQ(each->internalWinId(), 0u) << each->metaObject()->className();
        }
    }

    child<SwitchToggle>(*view, "backgroundSwitch")->click();
    child<SwitchToggle>(*view, "cameraSwitch")->click();
    ASSERT_TRUE(waitUntil([&] { return view->cameraPlayer()->latestFrame() != nullptr; }));
    view->selection().setSelectedZoomSegmentId(view->model().zoomSegmentList()[0].id);
    QCoreApplication::processEvents();
    save(*view, "trimmer-cards-open.png");
    child<SwitchToggle>(*view, "darkModeSwitch")->click();
    save(*view, "trimmer-dark.png");
    child<SwitchToggle>(*view, "darkModeSwitch")->click();

    // 9:16 outside the zoom: the camera panel above the screen.
    view->model().seek(0.5, true);
    view->settings().change([](TrimmerSettings& s) { s.verticalStack = true; });
    ASSERT_TRUE(waitUntil([&] {
        const auto frame = view->model().playerView().latestFrame();
        return frame && std::abs(frame->time.seconds() - 0.5) < 0.05;
    }));
    save(*view, "trimmer-vertical-stack.png");
    view->settings().change([](TrimmerSettings& s) { s.verticalStack = false; });

    child<QPushButton>(*view, "exportMergedButton")->click();
    ASSERT_TRUE(view->model().isExporting());
    save(*view, "trimmer-exporting.png");
    // The progress card shows on screen over the preview (not under the preview's surface).
    auto* card = child<QWidget>(*view, "exportProgressView");
    const QPoint inCard = card->mapTo(view.get(), QPoint(card->width() / 2, 22));
    const QColor cardColour = card->palette().color(QPalette::Window);
    EXPECT_TRUE(waitUntil([&] {
        return near(onServer(*view).pixelColor(inCard), cardColour, 8)
            || !view->model().isExporting();
    }));
    EXPECT_TRUE(view->model().isExporting()) << "the export ended before the card was seen";
    ASSERT_TRUE(
        waitUntil([&] { return view->currentAlert() != nullptr; }, std::chrono::seconds(120)));
    EXPECT_EQ(view->currentAlert()->text(), "Export Successful");
    ASSERT_TRUE(waitUntil([&] { return view->currentAlert()->isVisible(); }));
    save(*view->currentAlert(), "trimmer-alert-success.png");
    test::buttonNamed(view->currentAlert(), "OK")->click();

    // A cancelled export ends in the failure alert.
    view->exportEditedVideo();
    ASSERT_TRUE(view->model().isExporting());
    child<QPushButton>(*view, "cancelExportButton")->click();
    ASSERT_TRUE(
        waitUntil([&] { return view->currentAlert() != nullptr; }, std::chrono::seconds(60)));
    EXPECT_EQ(view->currentAlert()->text(), "Export Failed");
    ASSERT_TRUE(waitUntil([&] { return view->currentAlert()->isVisible(); }));
    save(*view->currentAlert(), "trimmer-alert-failed.png");
    test::buttonNamed(view->currentAlert(), "OK")->click();
    ASSERT_TRUE(waitUntil([&] { return !view->currentAlert(); }));

    view->close();
    ASSERT_TRUE(view->currentAlert());
    EXPECT_EQ(view->currentAlert()->text(), "Close Video Trimmer?");
    ASSERT_TRUE(waitUntil([&] { return view->currentAlert()->isVisible(); }));
    save(*view->currentAlert(), "trimmer-alert-close.png");
    test::buttonNamed(view->currentAlert(), "Close")->click();
    ASSERT_TRUE(waitUntil([&] { return !view->isVisible(); }));
}

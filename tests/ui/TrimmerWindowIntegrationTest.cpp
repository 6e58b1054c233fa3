// The trimmer window on the X server: the preview's pixels (padding, rounded corners, the camera
// picture, the 9:16 panels) on a 960 × 540 canvas; what the server shows after each setting
// changed while paused, and a paused change to a larger picture, which shows it made again at
// its new size; the camera picture, which takes the left button only and lights its outline at
// the press; the wheel over the lower pane's sliders, which scrolls the pane and changes nothing
// unless the slider has focus, then a step of its row's text a notch, and a ring round the
// handle of a slider a click has taken; the selected segment of each segmented picker, standing
// out in the light and the dark appearance; a failed export's reason naming a deep folder, in
// the window's width; the 9:16 stack without its camera, as the export writes it; the window's
// layout at its minimum and opening sizes, with every card off and with every card on and a
// zoom segment's inspector open, every gradient preset showing; and screenshots of the window
// loading, loaded, with every card open, in 9:16, exporting and with each alert, saved beside
// the test program for a person to look at.
#include "ui/style/AlertReasonWidth.h"
#include "ui/timeline/CameraPiPOverlay.h"
#include "ui/trimmer/CardSliderRow.h"
#include "ui/trimmer/GradientPresetButton.h"
#include "ui/trimmer/SwitchToggle.h"
#include "ui/trimmer/TrimmerExportInputs.h"
#include "ui/trimmer/TrimmerPreview.h"
#include "ui/trimmer/TrimmerSelection.h"
#include "ui/trimmer/TrimmerSettingsStore.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "SliderHandle.h"
#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "UseX11BeforeMain.h"
#include "WindowLayoutCheck.h"
#include "WindowOnScreen.h"
#include "X11TestWindows.h"
#include "editing/VideoTrimmerViewModel.h"
#include "platform/playback/Player.h"
#include "platform/playback/PlayerItem.h"
#include "platform/playback/PlayerView.h"
#include "platform/playback/VideoFrame.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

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

// A click on a control through the window, as the pointer gives it.
void clickThroughWindow(QWidget& window, QWidget& control)
{
    QTest::mouseClick(
        window.windowHandle(), Qt::LeftButton, {}, control.mapTo(&window, control.rect().center()));
}

// One turn of the wheel over a point of the window, through the X server: down, or up.
void wheelAt(QWidget& window, QPoint at, bool down)
{
    test::X11TestWindows x;
    xcb_connection_t* c = x.connection();
    const QPoint global = window.mapToGlobal(at);
    const uint8_t button = down ? 5 : 4;
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root(),
        static_cast<int16_t>(global.x()), static_cast<int16_t>(global.y()), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    x.sync();
}

void wheelDownAt(QWidget& window, QPoint at)
{
    wheelAt(window, at, true);
}

// The pixels of the window that differ (beyond a little) between the X server and Qt's own
// painting, in a band of rows: something painted outside Qt (the preview's surface) lies there
// out of place, or shows an old picture.
int pixelsNotQts(QWidget& window, int top, int bottom)
{
    const QImage server = onServer(window).convertToFormat(QImage::Format_RGB32);
    const QImage qt = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, server.height()); ++y)
        for (int x = 0; x < server.width(); ++x)
            differing += near(server.pixelColor(x, y), qt.pixelColor(x, y), 8) ? 0 : 1;
    return differing;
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
    // At the window's `size`, what the first test below checks.
    void pausedPreviewFollowsEachSetting(QSize size);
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

    // On: the whole picture fitted into the canvas less 60 points all round (120 pixels at
    // 1080), as the export does: 746.67 × 420 from x 106.67, corner radius 14.
    model.setBackgroundEnabled(true);
    BackgroundSettings background = model.backgroundSettings();
    background.gradient = gradientSettings(GradientPreset::purple);
    model.setBackgroundSettings(background);
    shot = preview.grab().toImage();
    shot.save(QStringLiteral("trimmer-preview-padded.png"));
    EXPECT_FALSE(near(shot.pixelColor(30, 270), Qt::red)) << name(shot.pixelColor(30, 270));
    EXPECT_FALSE(near(shot.pixelColor(104, 270), Qt::red));
    EXPECT_TRUE(near(shot.pixelColor(109, 270), Qt::red)) << name(shot.pixelColor(109, 270));
    EXPECT_TRUE(near(shot.pixelColor(851, 270), Qt::red));
    EXPECT_FALSE(near(shot.pixelColor(856, 270), Qt::red));
    EXPECT_FALSE(near(shot.pixelColor(58, 270), Qt::red)) << "no crop into the padding";
    EXPECT_FALSE(near(shot.pixelColor(108, 62), Qt::red)) << "a rounded corner";
    EXPECT_TRUE(near(shot.pixelColor(122, 62), Qt::red)) << "the top edge past the corner";
    EXPECT_TRUE(near(shot.pixelColor(108, 76), Qt::red)) << "the left edge past the corner";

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
    // The panes run nearly edge to edge: 4 pixels of a 1920-pixel-high output at each side.
    EXPECT_FALSE(near(shot.pixelColor(int(canvas.left()), 270), Qt::red)) << "the panes' gap";
    EXPECT_TRUE(near(shot.pixelColor(int(canvas.left()) + 3, 270), Qt::red))
        << name(shot.pixelColor(int(canvas.left()) + 3, 270));
    model.cleanup();
}

// While paused, each setting that changes the preview changes what the server shows: the aspect,
// the window's colours, the 9:16 stack and the padding, chosen through the window at its
// opening and its minimum size.
TEST_F(TrimmerWindowIntegrationTest, ThePausedPreviewOnScreenFollowsEachSettingAtOnce)
{
    for (const QSize size : { QSize(1200, 750), QSize(1000, 720) }) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        pausedPreviewFollowsEachSetting(size);
    }
}

void TrimmerWindowIntegrationTest::pausedPreviewFollowsEachSetting(QSize size)
{
    test::TempDir out;
    std::filesystem::copy(*dir / "package", out / "package");
    auto view = test::openTrimmer(out / "package" / ".screen.mov");
    ASSERT_FALSE(view->model().isLoading());
    view->resize(size);
    ASSERT_TRUE(waitUntil([&] { return view->size() == size; }));
    view->layout()->activate();
    ASSERT_TRUE(waitUntil([&] { return view->videoNaturalSize().width == 1920; }));
    ASSERT_TRUE(waitUntil([&] { return view->hasCameraTrack(); }, std::chrono::seconds(30)));
    ASSERT_FALSE(view->isPlaying());
    QWindow* window = view->windowHandle();
    auto& preview = view->preview();
    const QColor windowColour = preview.palette().color(QPalette::Window);
    // The server's pixel at a point of the preview (in the preview's coordinates).
    auto shownAt = [&](QPointF inPreview) {
        return onServer(*view).pixelColor(preview.mapTo(view.get(), inPreview.toPoint()));
    };
    auto click = [&](QWidget* widget, QPoint at) {
        QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(view.get(), at));
    };
    auto segment = [&](const char* text) {
        for (auto* button : child<QWidget>(*view, "aspectPicker")->findChildren<QToolButton*>())
            if (button->text() == QLatin1String(text))
                return button;
        return static_cast<QToolButton*>(nullptr);
    };

    // 16:9: the red picture reaches the canvas's left edge.
    const QRectF wide = preview.canvasRect();
    const QPointF nearLeft(wide.left() + 20, wide.center().y());
    ASSERT_TRUE(waitUntil([&] { return near(shownAt(nearLeft), Qt::red); }))
        << name(shownAt(nearLeft));

    // 1:1: a square canvas, narrower; the window's colour beside it.
    QToolButton* square = segment("1:1");
    ASSERT_TRUE(square);
    click(square, square->rect().center());
    ASSERT_EQ(view->settings().value().selectedAspect, OutputAspectRatio::ratio1x1);
    const QRectF squareCanvas = preview.canvasRect();
    ASSERT_LT(squareCanvas.width(), wide.width() - 40);
    EXPECT_TRUE(waitUntil([&] { return near(shownAt(nearLeft), windowColour, 8); }))
        << name(shownAt(nearLeft));

    // Dark and back: the window's colour beside the canvas follows.
    auto* dark = child<SwitchToggle>(*view, "darkModeSwitch");
    for (bool on : { true, false }) {
        click(dark, dark->rect().center());
        ASSERT_EQ(view->forceDarkMode(), on);
        const QColor colour = preview.palette().color(QPalette::Window);
        EXPECT_TRUE(waitUntil([&] { return near(shownAt(nearLeft), colour, 8); }))
            << on << ": " << name(shownAt(nearLeft)) << " for " << name(colour);
    }

    // The 9:16 stack: narrower still; the window's colour where the square was.
    auto* vertical = child<SwitchToggle>(*view, "verticalStackSwitch");
    click(vertical, vertical->rect().center());
    ASSERT_TRUE(view->settings().value().verticalStack);
    const QRectF tall = preview.canvasRect();
    const QPointF inSquareOnly(squareCanvas.left() + 10, squareCanvas.center().y());
    ASSERT_LT(squareCanvas.left() + 10, tall.left());
    EXPECT_TRUE(waitUntil([&] { return near(shownAt(inSquareOnly), windowColour, 8); }))
        << name(shownAt(inSquareOnly));
    click(vertical, vertical->rect().center());
    click(segment("Original"), segment("Original")->rect().center());
    ASSERT_TRUE(waitUntil([&] { return near(shownAt(nearLeft), Qt::red); }))
        << name(shownAt(nearLeft));

    // Padding: with the background on, dragging Pad to its end (320 pixels of a 1080-pixel
    // output) puts the background where the picture was.
    auto* background = child<SwitchToggle>(*view, "backgroundSwitch");
    click(background, background->rect().center());
    ASSERT_TRUE(view->model().backgroundEnabled());
    const double k = wide.height() / 1080;
    const QPointF padded(wide.left() + 220 * k, wide.center().y());
    ASSERT_TRUE(waitUntil([&] { return near(shownAt(padded), Qt::red); })) << name(shownAt(padded));
    QSlider* pad = child<CardSliderRow>(*view, "padRow")->slider();
    ASSERT_TRUE(pad->isVisible());
    // Under the gradient presets the row may lie below the pane's edge: scrolled to first.
    child<QScrollArea>(*view, "trimmerLowerPane")->ensureWidgetVisible(pad);
    QCoreApplication::processEvents();
    const QPoint handle = test::sliderHandleCentre(*pad);
    QTest::mousePress(window, Qt::LeftButton, {}, pad->mapTo(view.get(), handle));
    for (int x = handle.x(); x <= pad->width() + 20; x += 20)
        QTest::mouseMove(window, pad->mapTo(view.get(), QPoint(x, handle.y())));
    QTest::mouseRelease(
        window, Qt::LeftButton, {}, pad->mapTo(view.get(), QPoint(pad->width() + 20, handle.y())));
    ASSERT_EQ(view->settings().value().paddingPixels, 320);
    EXPECT_TRUE(waitUntil([&] { return !near(shownAt(padded), Qt::red); }))
        << name(shownAt(padded));
    view->discardAndClose();
}

// The largest difference of a colour channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            largest = std::max({ largest, std::abs(p.red() - q.red()),
                std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue()) });
        }
    }
    return largest;
}

// Paused, a change that paints the picture larger makes it again at its new size: at 1 s in
// 9:16 (a small letterboxed picture), then Original, the player shows the 1 s picture made from
// the whole one at the new size (as ffmpeg's scaler makes it with the player's settings), not the
// small one scaled up, and the server shows what the window paints from it. (A seek to the same
// time is no measure: it may take the picture decoded ahead, which a faster scaler made.)
TEST_F(TrimmerWindowIntegrationTest, APausedChangeThatEnlargesThePictureShowsItSharp)
{
    test::TempDir out;
    const auto movie = out / ".screen.mov";
    // Grey: the picture's colours do not hang on the colour matrix a decoder assumes.
    ASSERT_EQ(test::runProgram({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc2=size=1920x1080:rate=30:duration=2", "-vf",
                                   "format=gray,format=yuv420p", "-c:v", "libx264", "-preset",
                                   "ultrafast", "-g", "30", movie.string() })
                  .exitCode,
        0);
    auto view = test::openTrimmer(movie);
    ASSERT_FALSE(view->model().isLoading());
    ASSERT_TRUE(waitUntil([&] { return view->videoNaturalSize().width == 1920; }));
    ASSERT_FALSE(view->isPlaying());
    auto& model = view->model();
    auto& preview = view->preview();
    auto segment = [&](const char* text) {
        for (auto* button : child<QWidget>(*view, "aspectPicker")->findChildren<QToolButton*>())
            if (button->text() == QLatin1String(text))
                return button;
        return static_cast<QToolButton*>(nullptr);
    };
    auto frame = [&] { return model.playerView().latestFrame(); };
    auto seekTo = [&](double seconds) {
        model.seek(seconds, true);
        return waitUntil([&] {
            const auto shown = frame();
            return shown && std::abs(shown->time.seconds() - seconds) < 0.01;
        });
    };
    // The canvas as the server shows it, once that is what the window paints there.
    auto shownCanvas = [&] {
        const QRect canvas
            = preview.canvasRect().toAlignedRect().translated(preview.mapTo(view.get(), QPoint()));
        QImage shown;
        const bool painted = waitUntil([&] {
            shown = onServer(*view).copy(canvas).convertToFormat(QImage::Format_RGB32);
            return shown == view->grab(canvas).toImage().convertToFormat(QImage::Format_RGB32);
        });
        return painted ? shown : QImage();
    };

    clickThroughWindow(*view, *segment("9:16"));
    ASSERT_EQ(view->settings().value().selectedAspect, OutputAspectRatio::ratio9x16);
    ASSERT_TRUE(seekTo(1.0));
    ASSERT_TRUE(waitUntil([&] { return frame()->width() < 400; }))
        << "the small picture of 9:16: " << frame()->width();
    const int smallWidth = frame()->width();

    clickThroughWindow(*view, *segment("Original"));
    ASSERT_EQ(view->settings().value().selectedAspect, OutputAspectRatio::original);
    ASSERT_GT(preview.canvasRect().width() * preview.devicePixelRatioF(), smallWidth + 64);
    ASSERT_TRUE(waitUntil([&] { return frame()->width() > smallWidth + 64; }))
        << "the picture shown stays " << frame()->width() << " pixels wide";
    EXPECT_NEAR(frame()->time.seconds(), 1.0, 0.01) << "the same time";
    EXPECT_FALSE(view->isPlaying());
    const QImage made = frame()->image().convertToFormat(QImage::Format_RGB32);
    const auto decoded = test::runProgram(
        { "ffmpeg", "-v", "error", "-ss", "1", "-i", movie.string(), "-frames:v", "1", "-vf",
            "scale=" + std::to_string(made.width()) + ":" + std::to_string(made.height())
                + ":flags=bilinear+accurate_rnd+full_chroma_int",
            "-f", "image2pipe", "-vcodec", "png", "-" });
    const QImage expected = QImage::fromData(
        reinterpret_cast<const uchar*>(decoded.output.data()), int(decoded.output.size()), "PNG")
                                .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), made.size());
    EXPECT_LE(largestDifference(made, expected), 4);
    const QImage changed = shownCanvas();
    ASSERT_FALSE(changed.isNull()) << "the server does not show what the window paints";
    changed.save(QString::fromStdString(test::outputFile("trimmer-enlarged-paused.png").string()));
    view->discardAndClose();
}

// The camera picture is the export's fraction of the canvas at the window's opening size, where
// a 1:1 canvas is about 200 points wide. It takes the left button only: a press with it
// brightens the outline on the server at once, before any move, and a drag then moves the
// picture; a drag with the right button changes nothing.
TEST_F(
    TrimmerWindowIntegrationTest, TheCameraPictureTakesTheLeftButtonAndLightsItsOutlineAtThePress)
{
    test::TempDir out;
    std::filesystem::copy(*dir / "package", out / "package");
    auto view = test::openTrimmer(out / "package" / ".screen.mov");
    ASSERT_FALSE(view->model().isLoading());
    ASSERT_TRUE(waitUntil([&] { return view->hasCameraTrack(); }, std::chrono::seconds(30)));
    clickThroughWindow(*view, *child<SwitchToggle>(*view, "cameraSwitch"));
    ASSERT_TRUE(view->settings().value().includeCameraInExport);
    ASSERT_TRUE(waitUntil([&] { return view->cameraPlayer()->latestFrame() != nullptr; }));
    auto& preview = view->preview();
    const QColor lime(0, 255, 0);
    const QRectF original = preview.canvasRect();

    // 0.22 of the canvas's width across the picture's middle, as the export draws it, however few
    // points that is (no least width of its own).
    view->settings().change(
        [](TrimmerSettings& s) { s.selectedAspect = OutputAspectRatio::ratio1x1; });
    ASSERT_TRUE(waitUntil([&] {
        const QRectF c = preview.canvasRect();
        return c.width() > 0 && std::abs(c.width() - c.height()) < 1;
    }));
    {
        const QRectF canvas = preview.canvasRect();
        CameraPiPOverlay::Input input;
        input.centerNormalized = view->settings().value().pipCenterNormalized;
        const double row = CameraPiPOverlay::pictureRect(canvas.size(), input).center().y();
        const QPoint left
            = preview.mapTo(view.get(), QPointF(canvas.left(), canvas.top() + row).toPoint());
        int width = 0;
        ASSERT_TRUE(waitUntil([&] {
            const QImage shown = onServer(*view);
            width = 0;
            for (int x = 0; x < int(canvas.width()); ++x)
                width += near(shown.pixelColor(left + QPoint(x, 0)), lime);
            return std::abs(width / canvas.width() - 0.22) <= 0.02;
        })) << "the camera picture "
            << width << " of " << canvas.width() << " points wide";
    }
    view->settings().change(
        [](TrimmerSettings& s) { s.selectedAspect = OutputAspectRatio::original; });
    ASSERT_TRUE(waitUntil([&] { return preview.canvasRect() == original; }));

    QWindow* window = view->windowHandle();
    const TrimmerSettings start = view->settings().value();
    CameraPiPOverlay::Input input;
    input.centerNormalized = start.pipCenterNormalized;
    input.widthFraction = start.pipWidthFraction;
    input.shape = start.cameraShape;
    const QRectF canvas = preview.canvasRect();
    const QRectF picture
        = CameraPiPOverlay::pictureRect(canvas.size(), input).translated(canvas.topLeft());
    const QPoint middle = preview.mapTo(view.get(), picture.center().toPoint());
    const QPoint leftEdge
        = preview.mapTo(view.get(), QPoint(qRound(picture.left()), qRound(picture.center().y())));
    ASSERT_TRUE(waitUntil([&] { return near(onServer(*view).pixelColor(middle), lime); }))
        << name(onServer(*view).pixelColor(middle));
    // How white the server shows the outline across the picture's left edge: the least channel
    // of each pixel there (the screen is red, the camera green), summed.
    const auto outline = [&] {
        const QImage shown = onServer(*view);
        int white = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const QColor c = shown.pixelColor(leftEdge + QPoint(dx, dy));
                white += std::min({ c.red(), c.green(), c.blue() });
            }
        return white;
    };
    const int resting = outline();

    // The right button's drag: the picture stays, its place is not written.
    const QPoint away = middle + QPoint(-200, 100);
    QTest::mousePress(window, Qt::RightButton, {}, middle);
    QTest::mouseMove(window, middle + QPoint(-100, 50));
    QTest::mouseMove(window, away);
    QTest::mouseRelease(window, Qt::RightButton, {}, away);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->settings().value().pipCenterNormalized, start.pipCenterNormalized);
    EXPECT_TRUE(near(onServer(*view).pixelColor(middle), lime));

    // The left button: lit at the press, with no move yet; a drag then moves the picture.
    QTest::mousePress(window, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(waitUntil([&] { return outline() > resting + 300; }))
        << "outline " << outline() << ", at rest " << resting;
    QTest::mouseMove(window, middle + QPoint(-100, 50));
    QTest::mouseMove(window, away);
    QTest::mouseRelease(window, Qt::LeftButton, {}, away);
    ASSERT_TRUE(waitUntil(
        [&] { return view->settings().value().pipCenterNormalized != start.pipCenterNormalized; }));
    EXPECT_TRUE(waitUntil([&] { return near(onServer(*view).pixelColor(away), lime); }))
        << name(onServer(*view).pixelColor(away));
    view->discardAndClose();
}

// The wheel over the lower pane scrolls it, over its sliders too: one that does not have
// keyboard focus (the zoom inspector's, the cursor card's, the background card's) changes
// nothing an export would take, so a close still asks nothing; one the user has taken follows
// the wheel, a notch a step of the value its row shows.
TEST_F(TrimmerWindowIntegrationTest, TheWheelOverTheLowerPanesSlidersScrollsIt)
{
    test::TempDir out;
    std::filesystem::copy(*dir / "package", out / "package");
    auto view = test::openTrimmer(out / "package" / ".screen.mov");
    ASSERT_FALSE(view->model().isLoading());
    ASSERT_EQ(view->size(), QSize(1200, 750));
    ASSERT_TRUE(waitUntil([&] { return !view->model().zoomSegmentList().empty(); }));
    // Selecting a segment is no edit: its inspector heads the pane.
    view->selection().setSelectedZoomSegmentId(view->model().zoomSegmentList()[0].id);
    ASSERT_TRUE(waitUntil([&] {
        auto* zoom = child<QWidget>(*view, "zoomSlider");
        return zoom && zoom->isVisible();
    }));
    auto* pane = child<QScrollArea>(*view, "trimmerLowerPane");
    QScrollBar* bar = pane->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; })) << "nothing scrolls";
    ASSERT_FALSE(view->needsCloseConfirmation());
    auto inputs = [&] { return TrimmerExportInputs::of(view->model(), view->settings().value()); };
    // One notch over the slider brought to the pane's middle (or as near as the pane goes), down
    // unless the pane is at its end; the pane's place before it.
    auto bringToMiddle = [&](QSlider* slider) {
        QWidget* viewport = pane->viewport();
        bar->setValue(slider->mapTo(pane->widget(), QPoint()).y() - viewport->height() / 2);
        EXPECT_TRUE(waitUntil([&] {
            return viewport->rect().contains(
                QRect(slider->mapTo(viewport, QPoint()), slider->size()));
        }));
    };
    auto turnWheelOver = [&](QSlider* slider) {
        bringToMiddle(slider);
        const int before = bar->value();
        wheelAt(*view, slider->mapTo(view.get(), slider->rect().center()), before < bar->maximum());
        return before;
    };
    auto scrollsPast = [&](QSlider* slider) {
        ASSERT_TRUE(slider && slider->isVisible());
        ASSERT_FALSE(slider->hasFocus());
        const TrimmerExportInputs was = inputs();
        const int position = slider->value();
        const int before = turnWheelOver(slider);
        EXPECT_TRUE(waitUntil([&] { return bar->value() != before; })) << "the pane scrolls";
        QCoreApplication::processEvents();
        EXPECT_EQ(slider->value(), position);
        EXPECT_TRUE(inputs() == was) << "something an export takes changed";
    };
    {
        SCOPED_TRACE("zoom");
        scrollsPast(child<QSlider>(*view, "zoomSlider"));
    }
    {
        SCOPED_TRACE("cursor scale");
        scrollsPast(child<CardSliderRow>(*view, "cursorScaleRow")->slider());
    }
    EXPECT_FALSE(view->needsCloseConfirmation());

    auto* background = child<SwitchToggle>(*view, "backgroundSwitch");
    clickThroughWindow(*view, *background);
    ASSERT_TRUE(view->model().backgroundEnabled());
    QSlider* pad = child<CardSliderRow>(*view, "padRow")->slider();
    ASSERT_TRUE(waitUntil([&] { return pad->isVisible(); }));
    {
        SCOPED_TRACE("pad");
        scrollsPast(pad);
    }
    EXPECT_EQ(view->settings().value().paddingPixels, 120);

    // Taken with the keyboard, the slider follows the wheel: a notch moves the value by one step
    // of what its row shows, so each change an export would take shows.
    view->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == view.get(); }));
    const struct {
        const char* row;
        const char *shown, *up, *twoUp;
    } rows[] = { { "cursorScaleRow", "1.5", "1.6", "1.7" }, { "padRow", "120", "121", "122" },
        { "screenShadowOpacityRow", "40%", "41%", "42%" } };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        auto* row = child<CardSliderRow>(*view, r.row);
        QSlider* slider = row->slider();
        slider->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return slider->hasFocus(); }));
        bringToMiddle(slider);
        ASSERT_EQ(row->valueText(), QLatin1String(r.shown));
        const QPoint over = slider->mapTo(view.get(), slider->rect().center());
        for (const auto& [up, text] :
            { std::pair { true, r.up }, std::pair { true, r.twoUp }, std::pair { false, r.up } }) {
            const TrimmerExportInputs was = inputs();
            const int scrolled = bar->value();
            wheelAt(*view, over, !up);
            EXPECT_TRUE(waitUntil([&] { return row->valueText() == QLatin1String(text); }))
                << row->valueText().toStdString() << " for " << text;
            EXPECT_FALSE(inputs() == was) << "the change shown is one an export takes";
            EXPECT_EQ(bar->value(), scrolled) << "the slider took the wheel, not the pane";
        }
    }
    view->discardAndClose();
}

namespace {

// WCAG's relative luminance of an sRGB colour, 0 (black) to 1 (white).
double luminance(QColor c)
{
    const auto linear
        = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A segment's own colour on the server, beside its text: the middle pixel of a short column
// three pixels in from its left edge.
QColor segmentColour(const QImage& shown, QWidget& window, const QWidget& segment)
{
    const QPoint left = segment.mapTo(&window, QPoint(3, segment.height() / 2));
    std::vector<QColor> column;
    for (int dy = -2; dy <= 2; ++dy)
        column.push_back(shown.pixelColor(left + QPoint(0, dy)));
    std::sort(column.begin(), column.end(),
        [](QColor a, QColor b) { return luminance(a) < luminance(b); });
    return column[column.size() / 2];
}

} // namespace

// Each segmented picker (Aspect, the cursor's Speed, the camera's Shape) in the light and in the
// dark appearance: on the server the selected segment differs from the others by at least the
// contrast of 3:1 that WCAG asks of a control's states (before: 230 against 250 grey in the
// light appearance, 65 against 70 in the dark, about 1.2:1 and 1.05:1).
TEST_F(TrimmerWindowIntegrationTest, TheSelectedSegmentStandsOutInBothAppearances)
{
    test::TempDir out;
    std::filesystem::copy(*dir / "package", out / "package");
    auto view = test::openTrimmer(out / "package" / ".screen.mov");
    ASSERT_FALSE(view->model().isLoading());
    ASSERT_TRUE(waitUntil([&] { return view->hasCameraTrack(); }, std::chrono::seconds(30)));
    for (const char* name : { "cursorSwitch", "cameraSwitch" }) {
        auto* toggle = child<SwitchToggle>(*view, name);
        if (!toggle->isChecked())
            clickThroughWindow(*view, *toggle);
        ASSERT_TRUE(waitUntil([&] { return toggle->isChecked(); })) << name;
    }
    auto* pane = child<QScrollArea>(*view, "trimmerLowerPane");
    auto* dark = child<SwitchToggle>(*view, "darkModeSwitch");
    for (const bool darkAppearance : { false, true }) {
        SCOPED_TRACE(darkAppearance ? "dark" : "light");
        if (dark->isChecked() != darkAppearance)
            clickThroughWindow(*view, *dark);
        ASSERT_TRUE(waitUntil([&] { return view->forceDarkMode() == darkAppearance; }));
        for (const char* pickerName :
            { "aspectPicker", "cursorSpeedPicker", "cameraShapePicker" }) {
            SCOPED_TRACE(pickerName);
            auto* picker = child<QWidget>(*view, pickerName);
            ASSERT_TRUE(picker && picker->isVisible());
            pane->ensureWidgetVisible(picker);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const auto segments = picker->findChildren<QToolButton*>();
            ASSERT_GE(segments.size(), 2);
            const auto selected = std::find_if(segments.begin(), segments.end(),
                [](const QToolButton* b) { return b->isChecked(); });
            ASSERT_NE(selected, segments.end());
            const QToolButton* other
                = *selected == segments.front() ? segments.back() : segments.front();
            // Once the server shows what Qt paints there.
            QColor on, off;
            const bool stands = waitUntil([&] {
                const QImage shown = onServer(*view);
                on = segmentColour(shown, *view, **selected);
                off = segmentColour(shown, *view, *other);
                return contrast(on, off) >= 3;
            });
            EXPECT_TRUE(stands) << "selected " << name(on) << " against " << name(off) << ", "
                                << contrast(on, off) << ":1";
        }
        onServer(*view).save(QString::fromStdString(test::outputFile(
            darkAppearance ? "trimmer-segments-dark.png" : "trimmer-segments-light.png")
                                                        .string()));
    }
    view->discardAndClose();
}

namespace {

// The count of pixels of a widget on the server that are near the highlight colour.
int highlightedPixels(QWidget& window, const QWidget& widget)
{
    const QImage shown = onServer(window);
    const QColor highlight = widget.palette().color(QPalette::Highlight);
    const QRect area(widget.mapTo(&window, QPoint()), widget.size());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += near(shown.pixelColor(x, y), highlight, 30) ? 1 : 0;
    return count;
}

} // namespace

// A click takes a card slider, which from then on follows the wheel: a ring in the highlight
// colour round its handle shows it on the server, and goes over to the zoom inspector's slider
// when a click takes that one. The clicks, on the handles, change no value.
TEST_F(TrimmerWindowIntegrationTest, ASliderTakenByAClickShowsItsFocus)
{
    test::TempDir out;
    std::filesystem::copy(*dir / "package", out / "package");
    auto view = test::openTrimmer(out / "package" / ".screen.mov");
    ASSERT_FALSE(view->model().isLoading());
    ASSERT_TRUE(waitUntil([&] { return !view->model().zoomSegmentList().empty(); }));
    view->selection().setSelectedZoomSegmentId(view->model().zoomSegmentList()[0].id);
    QSlider* zoom = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        zoom = child<QSlider>(*view, "zoomSlider");
        return zoom && zoom->isVisible();
    }));
    QSlider* scale = child<CardSliderRow>(*view, "cursorScaleRow")->slider();
    auto* pane = child<QScrollArea>(*view, "trimmerLowerPane");
    view->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == view.get(); }));
    // Scrolled to, and as the server shows it once it matches what Qt paints: the count of its
    // pixels in the highlight colour (the groove's filled part may be in it too).
    const auto shownWhole = [&](QSlider* slider) {
        pane->ensureWidgetVisible(slider);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        int count = -1;
        EXPECT_TRUE(waitUntil([&] {
            const QRect inViewport(slider->mapTo(pane->viewport(), QPoint()), slider->size());
            if (!pane->viewport()->rect().contains(inViewport)
                || pixelsNotQts(*view, pane->mapTo(view.get(), QPoint()).y(), view->height()) != 0)
                return false;
            count = highlightedPixels(*view, *slider);
            return true;
        }));
        return count;
    };
    const int scaleUnfocused = shownWhole(scale), zoomUnfocused = shownWhole(zoom);
    ASSERT_FALSE(scale->hasFocus() || zoom->hasFocus());
    const int scaleValue = scale->value(), zoomValue = zoom->value();
    const auto takeAndSeeRing = [&](QSlider* slider, int unfocused) {
        shownWhole(slider);
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {},
            slider->mapTo(view.get(), test::sliderHandleCentre(*slider)));
        ASSERT_TRUE(slider->hasFocus());
        EXPECT_TRUE(waitUntil([&] { return highlightedPixels(*view, *slider) >= unfocused + 20; }))
            << highlightedPixels(*view, *slider) << " pixels in the highlight colour against "
            << unfocused;
    };
    {
        SCOPED_TRACE("cursor scale");
        takeAndSeeRing(scale, scaleUnfocused);
        onServer(*view).save(
            QString::fromStdString(test::outputFile("trimmer-slider-focus.png").string()));
    }
    {
        SCOPED_TRACE("zoom");
        takeAndSeeRing(zoom, zoomUnfocused);
    }
    EXPECT_LE(shownWhole(scale), scaleUnfocused + 2)
        << "the slider that lost the focus keeps no ring";
    EXPECT_EQ(scale->value(), scaleValue);
    EXPECT_EQ(zoom->value(), zoomValue);
    EXPECT_FALSE(view->needsCloseConfirmation());
    view->discardAndClose();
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
    EXPECT_EQ(test::WindowLayoutCheck(*view).allowOutside("timelinePlayhead").report(), "");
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
    // The merged movie lies beside the package, named after it, and the alert names it.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        if (entry.path().filename().string().starts_with("package (Merged "))
            written.push_back(entry.path().filename().string());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(view->currentAlert()->informativeText().endsWith(
        QLatin1Char('\n') + QString::fromStdString(written[0])))
        << view->currentAlert()->informativeText().toStdString();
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

    // An edit since the merged export: the close asks.
    child<SwitchToggle>(*view, "backgroundSwitch")->click();
    view->close();
    ASSERT_TRUE(view->currentAlert());
    EXPECT_EQ(view->currentAlert()->text(), "Close Video Trimmer?");
    ASSERT_TRUE(waitUntil([&] { return view->currentAlert()->isVisible(); }));
    save(*view->currentAlert(), "trimmer-alert-close.png");
    test::buttonNamed(view->currentAlert(), "Close")->click();
    ASSERT_TRUE(waitUntil([&] { return !view->isVisible(); }));
}

// A failed export whose reason names a recording in a deep folder (226 characters of folder)
// gives the reason the room of the window, at its opening and its minimum size: the path
// breaks only where the window is too narrow for it (not into a column of short lines), the
// file's name stays whole on one line, and the alert lies inside the window.
TEST_F(TrimmerWindowIntegrationTest, AFailedExportsReasonTakesTheWindowsWidth)
{
    test::TempDir out;
    std::filesystem::path folder = out.path();
    for (const char* part :
        { "Client projects 2025", "Northwind quarterly reviews", "Recordings for the board",
            "Second quarter", "Product walkthroughs and onboarding", "Final cuts" })
        folder /= part;
    folder /= std::string(226 - folder.string().size() - 1, 'x');
    ASSERT_EQ(folder.string().size(), 226u);
    std::filesystem::create_directories(folder);
    const auto movie = folder / "Weekly review, take 2.mov";
    std::filesystem::copy_file(*dir / "package" / ".screen.mov", movie);
    auto view = test::openTrimmer(movie);
    ASSERT_FALSE(view->model().isLoading());
    // Gone since it loaded: the export cannot read it, and says which file.
    std::filesystem::remove(movie);
    auto* exportButton = child<QPushButton>(*view, "exportButton");
    auto* pane = child<QScrollArea>(*view, "trimmerLowerPane");
    for (const QSize size : { QSize(1200, 750), QSize(1000, 720) }) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        view->resize(size);
        ASSERT_TRUE(waitUntil([&] { return onServer(*view).size() == size; }));
        pane->ensureWidgetVisible(exportButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        clickThroughWindow(*view, *exportButton);
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                alert = view->currentAlert();
                return alert && alert->isVisible();
            },
            std::chrono::seconds(60)));
        ASSERT_EQ(alert->text(), "Export Failed");
        auto* reason = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(reason);
        const QString text = reason->text();
        const QString path = QString::fromStdString(movie.string());
        ASSERT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_LE(alert->width(), view->width());
        // Longer than the window is wide: the alert takes all the room it has (the window's
        // width, no more than a message box takes), and the reason as many lines as that needs.
        EXPECT_GE(alert->width(), alertReasonWidth::room(*view) - 4);
        QTextDocument laidOut;
        laidOut.setDefaultFont(reason->font());
        laidOut.setDocumentMargin(0);
        laidOut.setPlainText(text);
        laidOut.setTextWidth(reason->contentsRect().width());
        QTextLayout* lines = laidOut.firstBlock().layout();
        const int advance = QFontMetrics(reason->font()).horizontalAdvance(text);
        EXPECT_LE(lines->lineCount(), advance / reason->contentsRect().width() + 2)
            << lines->lineCount() << " lines of " << reason->contentsRect().width() << " px";
        EXPECT_EQ(reason->height(), reason->heightForWidth(reason->width()));
        const int name = int(text.indexOf(QString::fromStdString(movie.filename().string())));
        const int nameEnd = name + int(movie.filename().string().size()) - 1;
        EXPECT_EQ(lines->lineForTextPosition(name).lineNumber(),
            lines->lineForTextPosition(nameEnd).lineNumber())
            << "the file's name is split";
        EXPECT_EQ(test::WindowLayoutCheck(*alert).report(), "");
        EXPECT_FALSE(test::screenshotOnceShown(
            *alert, "trimmer-export-failed-" + std::to_string(size.width()) + ".png")
                         .isNull());
        clickThroughWindow(*alert, *test::buttonNamed(alert, "OK"));
        ASSERT_TRUE(waitUntil([&] { return !view->currentAlert(); }));
    }
    view->discardAndClose();
}

// With the camera switched off, the 9:16 stack's preview is what the export writes: the
// standard layout on a 9:16 canvas (the picture across the middle), not the stack's camera
// panel over the screen panel.
TEST_F(TrimmerWindowIntegrationTest, WithTheCameraOffTheStacksPreviewIsWhatTheExportWrites)
{
    test::TempDir out;
    std::filesystem::copy(*dir / "package", out / "package");
    auto view = test::openTrimmer(out / "package" / ".screen.mov");
    ASSERT_FALSE(view->model().isLoading());
    ASSERT_TRUE(waitUntil([&] { return view->videoNaturalSize().width == 1920; }));
    ASSERT_TRUE(waitUntil([&] { return view->hasCameraTrack(); }, std::chrono::seconds(30)));
    ASSERT_FALSE(view->settings().value().includeCameraInExport);
    auto* vertical = child<SwitchToggle>(*view, "verticalStackSwitch");
    clickThroughWindow(*view, *vertical);
    ASSERT_TRUE(view->settings().value().verticalStack);
    auto& preview = view->preview();
    EXPECT_FALSE(preview.showsVerticalStack());
    const QRectF canvas = preview.canvasRect();
    EXPECT_NEAR(canvas.width() / canvas.height(), 9.0 / 16, 0.01);
    // Points of the canvas by fraction of its height, down its middle: the stack's camera panel,
    // the middle, and the stack's screen panel below the letterboxed picture.
    const double fractions[] = { 0.17, 0.5, 0.9 };
    auto shownAt = [&](double fraction) {
        const QPointF inPreview(canvas.center().x(), canvas.top() + fraction * canvas.height());
        return onServer(*view).pixelColor(preview.mapTo(view.get(), inPreview.toPoint()));
    };
    ASSERT_TRUE(waitUntil([&] {
        return !near(shownAt(0.17), Qt::red) && near(shownAt(0.5), Qt::red)
            && !near(shownAt(0.9), Qt::red);
    })) << name(shownAt(0.17))
        << " " << name(shownAt(0.5)) << " " << name(shownAt(0.9));

    auto* exportButton = child<QPushButton>(*view, "exportButton");
    child<QScrollArea>(*view, "trimmerLowerPane")->ensureWidgetVisible(exportButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    clickThroughWindow(*view, *exportButton);
    ASSERT_TRUE(
        waitUntil([&] { return view->currentAlert() != nullptr; }, std::chrono::seconds(120)));
    ASSERT_EQ(view->currentAlert()->text(), "Export Successful")
        << view->currentAlert()->informativeText().toStdString();
    const QString written = view->currentAlert()->informativeText().section(QLatin1Char('\n'), 1);
    // The recording's picture lies where the preview showed it (what lies around it is the
    // background's, which the two draw by rules of their own).
    const QImage frame = test::frameAt(out / written.toStdString(), 0.2);
    ASSERT_FALSE(frame.isNull());
    EXPECT_NEAR(double(frame.width()) / frame.height(), 9.0 / 16, 0.01);
    for (const double fraction : fractions) {
        const QPoint at(frame.width() / 2, int(fraction * frame.height()));
        EXPECT_EQ(near(frame.pixelColor(at), Qt::red), near(shownAt(fraction), Qt::red))
            << fraction << ": the export's " << name(frame.pixelColor(at)) << ", the preview's "
            << name(shownAt(fraction));
    }
    test::buttonNamed(view->currentAlert(), "OK")->click();
    view->discardAndClose();
}

// As a user meets the window: at its minimum and opening sizes, with every card off, then with
// the background, cursor and camera cards on and a zoom segment's inspector open with its second
// row. No control lies over another, no text is cut, nothing lies outside the window or below
// its least size; the preview keeps its 200 points, the server shows the whole window as Qt
// paints it (the preview's own surface covers no other widget, and after each resize shows the
// preview at its new size with nothing left of the old picture), and what does not fit under the
// playback card scrolls to its last row with the wheel.
TEST_F(TrimmerWindowIntegrationTest, TheLayoutFitsTheMinimumAndOpeningSizes)
{
    test::TempDir out;
    std::filesystem::copy(*dir / "package", out / "package");
    auto view = std::make_unique<VideoTrimmerView>(out / "package" / ".screen.mov");
    view->resize(1200, 750);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return !view->model().isLoading(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] { return view->hasCameraTrack(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] { return view->model().metadata(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] { return view->model().playerView().latestFrame() != nullptr; }));
    auto* preview = child<QWidget>(*view, "previewArea");
    auto* aspect = child<QWidget>(*view, "aspectControls");
    auto* pane = child<QScrollArea>(*view, "trimmerLowerPane");
    ASSERT_TRUE(preview && aspect && pane);

    // The playhead's handle is centred on its time, so at the start half of it lies before the
    // tracks.
    auto layout = [&] { return test::WindowLayoutCheck(*view).allowOutside("timelinePlayhead"); };
    auto checkAt = [&](QSize size, const std::string& shot) {
        SCOPED_TRACE(shot);
        view->resize(size);
        ASSERT_TRUE(waitUntil([&] { return onServer(*view).size() == size; }));
        ASSERT_EQ(view->size(), size);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(layout().report(), "");
        EXPECT_GE(preview->height(), 200);
        // Give the surface time to follow, then compare the preview and all that lies under it.
        const int top = preview->mapTo(view.get(), QPoint()).y();
        EXPECT_TRUE(waitUntil([&] { return pixelsNotQts(*view, top, size.height()) == 0; }))
            << pixelsNotQts(*view, top, aspect->y()) << " pixels in the preview, "
            << pixelsNotQts(*view, aspect->y(), size.height()) << " under it";
        onServer(*view).save(QString::fromStdString(test::outputFile(shot).string()));
    };
    // The cursor card starts on.
    auto* cursorSwitch = child<SwitchToggle>(*view, "cursorSwitch");
    if (cursorSwitch->isChecked())
        clickThroughWindow(*view, *cursorSwitch);
    ASSERT_TRUE(waitUntil([&] { return !cursorSwitch->isChecked(); }));
    checkAt({ 1000, 720 }, "trimmer-layout-off-1000x720.png");
    checkAt({ 1200, 750 }, "trimmer-layout-off-1200x750.png");

    for (const char* name :
        { "backgroundSwitch", "cursorSwitch", "motionBlurSwitch", "cameraSwitch" }) {
        auto* toggle = child<SwitchToggle>(*view, name);
        if (!toggle->isChecked())
            clickThroughWindow(*view, *toggle);
        ASSERT_TRUE(waitUntil([&] { return toggle->isChecked(); })) << name;
    }
    view->selection().setSelectedZoomSegmentId(view->model().zoomSegmentList()[0].id);
    QWidget* disclosure = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        disclosure = child<QWidget>(*view, "zoomSegmentEditorDisclosure");
        return disclosure && disclosure->isVisible();
    }));
    clickThroughWindow(*view, *disclosure);
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>(*view, "deadSlider")->isVisible(); }));
    // Every gradient preset shows whole once the pane is
    // scrolled to the presets: none lies past the card's edge.
    auto presetsShow = [&](QSize size, const std::string& shot) {
        SCOPED_TRACE(shot);
        ASSERT_EQ(view->size(), size);
        auto* picker = child<QWidget>(*view, "gradientPresetPicker");
        pane->ensureWidgetVisible(picker, 0, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const auto presets = picker->findChildren<GradientPresetButton*>();
        ASSERT_EQ(presets.size(), 6);
        for (const auto* preset : presets) {
            EXPECT_EQ(preset->visibleRegion(), QRegion(preset->rect()))
                << preset->objectName().toStdString() << " shows only in part or not at all";
            EXPECT_FALSE(preset->isSelected()) << "the first gradient is none of the presets";
        }
        EXPECT_EQ(layout().report(), "");
        EXPECT_TRUE(waitUntil([&] { return pixelsNotQts(*view, 0, size.height()) == 0; }));
        onServer(*view).save(QString::fromStdString(test::outputFile(shot).string()));
        pane->verticalScrollBar()->setValue(0);
    };
    checkAt({ 1200, 750 }, "trimmer-layout-on-1200x750.png");
    presetsShow({ 1200, 750 }, "trimmer-layout-presets-1200x750.png");
    checkAt({ 1000, 720 }, "trimmer-layout-on-1000x720.png");
    presetsShow({ 1000, 720 }, "trimmer-layout-presets-1000x720.png");

    // The camera shadow's Blur, the inspector's last row, is reached with the wheel.
    ASSERT_GT(pane->verticalScrollBar()->maximum(), 0) << "the lower part fits: nothing scrolls";
    auto* blur = child<QWidget>(*view, "cameraShadowBlurRow");
    auto blurShows = [&] {
        const QRect inViewport(blur->mapTo(pane->viewport(), QPoint(0, 0)), blur->size());
        return pane->viewport()->rect().contains(inViewport);
    };
    const QPoint overPane = pane->mapTo(view.get(), QPoint(pane->width() / 2, pane->height() / 2));
    EXPECT_TRUE(test::keepSendingUntil([&] { wheelDownAt(*view, overPane); }, blurShows));
    EXPECT_EQ(layout().report(), "");
    onServer(*view).save(QString::fromStdString(
        test::outputFile("trimmer-layout-on-1000x720-scrolled.png").string()));

    // Selecting a segment again while scrolled down shows its new inspector.
    view->selection().setSelectedZoomSegmentId(std::nullopt);
    view->selection().setSelectedZoomSegmentId(view->model().zoomSegmentList()[0].id);
    // (The old inspector goes later: the new one is the one shown.)
    auto editorShows = [&] {
        for (QWidget* editor : view->findChildren<QWidget*>(QStringLiteral("zoomSegmentEditor"))) {
            if (editor->isVisible()) {
                const QRect place(editor->mapTo(pane->viewport(), QPoint(0, 0)), editor->size());
                return pane->viewport()->rect().contains(place);
            }
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(editorShows)) << pane->verticalScrollBar()->value();
    view->discardAndClose();
}

// The camera head, the camera overlay window, the preview views and the camera list, on the
// offscreen platform with the synthetic camera: placement, hover controls, picks, and one
// shared camera stream for the head and a recording.
#include "ui/overlays/CameraFrameSlot.h"
#include "ui/overlays/CameraHeadPanel.h"
#include "ui/overlays/CameraOverlayView.h"
#include "ui/overlays/CameraOverlayWindowController.h"
#include "ui/overlays/CameraPreviewNSView.h"
#include "ui/overlays/CameraPreviewNSViewDirect.h"
#include "ui/overlays/CameraPreviewView.h"
#include "ui/overlays/CameraSelectionPopover.h"
#include "ui/overlays/CircleButton.h"
#include "ui/overlays/FloatingCameraHeadController.h"
#include "ui/overlays/FloatingCameraOverlayView.h"
#include "ui/overlays/OverlayColors.h"
#include "ui/style/SystemColors.h"

#include "TestCameras.h"
#include "TestSupport.h"
#include "WindowShadowCheck.h"
#include "capture/CameraCaptureEngine.h"
#include "platform/camera/CameraDirectory.h"
#include "platform/camera/CameraError.h"
#include "platform/camera/CameraStreamHub.h"
#include "platform/camera/SyntheticCameraBackend.h"
#include "platform/desktop/SettingsStore.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QVariantAnimation>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace qv;
using namespace qv::ui;
using qv::platform::CameraStreamHub;
using qv::platform::CaptureDevice;
using qv::platform::Point;
using qv::platform::Rect;
using qv::platform::SyntheticCameraBackend;

namespace {

void hover(QWidget& w, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&w, &leave);
    }
}

// The highest opacity among the pixels a widget paints (over nothing).
double mostOpaque(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    double most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, double(image.pixelColor(x, y).alphaF()));
    return most;
}

// A camera this machine lists but cannot open, as a busy or unplugged one.
class BrokenCameras : public platform::CameraBackend {
public:
    std::vector<platform::CameraDeviceInfo> devices() override
    {
        platform::CameraDeviceInfo info;
        info.device.uniqueID = "broken:0";
        info.device.localizedName = "Broken Camera";
        info.formats.push_back({ platform::CameraPixelFormat::yuyv, 0x56595559, 640, 480, 30 });
        return { info };
    }
    std::unique_ptr<platform::CameraSource> open(
        const std::string&, const platform::CameraFormat&) override
    {
        throw platform::CameraError(platform::CameraError::Kind::unavailable, "Device busy");
    }
};

class CameraOverlaysTest : public testing::Test {
protected:
    void SetUp() override
    {
        platform::SettingsStore::resetShared(dir.path());
        platform::CameraDirectory::setSyntheticCameraEnabled(true);
    }
    void TearDown() override
    {
        FloatingCameraHeadController::shared().hide();
        FloatingCameraHeadController::shared().waitUntilIdle();
        platform::CameraDirectory::setHardwareBackend(nullptr);
        platform::CameraDirectory::setSyntheticCameraEnabled(false);
        platform::SettingsStore::resetShared();
    }
    static int viewers()
    {
        return CameraStreamHub::shared().viewerCount(SyntheticCameraBackend::kUniqueID);
    }

    test::TempDir dir;
};

} // namespace

TEST(CameraPlacement, HeadAndOverlayWindowOrigins)
{
    using Head = FloatingCameraHeadController;
    EXPECT_EQ(Head::firstOrigin(Rect(100, 200, 800, 600), std::nullopt), (Point { 420, 816 }));
    EXPECT_EQ(Head::nextOrigin(Rect(100, 200, 800, 600), 160), (Point { 420, 812 }));
    EXPECT_EQ(Head::firstOrigin(std::nullopt, Rect(0, 0, 1440, 900)), (Point { 640, 510 }));
    EXPECT_EQ(Head::firstOrigin(std::nullopt, std::nullopt), (Point { 100, 300 }));

    using Overlay = CameraOverlayWindowController;
    // The visible frame's size, the full frame's origin.
    EXPECT_EQ(Overlay::contentOrigin(Rect(0, 0, 1440, 900), Rect(0, 70, 1440, 805), { 200, 200 }),
        (Point { 620, 302.5 }));
    EXPECT_EQ(
        Overlay::contentOrigin(Rect(1440, 0, 1440, 900), Rect(1440, 70, 1440, 805), { 200, 200 }).x,
        2060);
}

// The head's square stays on the screen that holds the bar: above it where there is room, else
// below it, else as near as the screen allows (a bar at a side, a screen too short for either).
TEST(CameraPlacement, TheHeadLiesWhollyOnTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    struct Case {
        const char* where;
        QRect bar;
        QRect screen;
        QPoint expected;
    };
    // The preferred square: 160 wide, centred over the bar, its bottom 16 above the bar's top.
    auto above = [](const QRect& bar) {
        return QRect(bar.center().x() + 1 - 80, bar.top() - 16 - 160, 160, 160);
    };
    const Case cases[] = {
        { "in the middle", QRect(760, 600, 400, 52), screen, { 880, 424 } },
        { "at the top", QRect(760, 0, 400, 52), screen, { 880, 68 } },
        { "just too high", QRect(760, 175, 400, 52), screen, { 880, 243 } },
        { "at the bottom", QRect(760, 1028, 400, 52), screen, { 880, 852 } },
        { "at the left edge, half off", QRect(-200, 600, 400, 52), screen, { 0, 424 } },
        { "at the right edge", QRect(1800, 0, 400, 52), screen, { 1760, 68 } },
        { "on a second screen below", QRect(760, 1080, 400, 52), QRect(0, 1080, 1920, 400),
            { 880, 1148 } },
        { "on a short screen", QRect(0, 40, 400, 52), QRect(0, 0, 1920, 240), { 120, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const QRect square
            = FloatingCameraHeadController::placeSquare(above(c.bar), c.bar, c.screen, 16);
        EXPECT_EQ(square.topLeft(), c.expected);
        EXPECT_EQ(square.size(), QSize(160, 160));
        EXPECT_TRUE(c.screen.contains(square)) << "wholly on the screen";
    }
}

TEST(CameraFrameSlot, FillsTheViewByCroppingTheOverhangingSides)
{
    // Red, green and blue thirds; a square view keeps the middle third's worth around centre.
    platform::PixelBuffer frame(300, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x) {
            uint8_t* p = frame.row(y) + x * 4;
            p[0] = x >= 200 ? 255 : 0;
            p[1] = x >= 100 && x < 200 ? 255 : 0;
            p[2] = x < 100 ? 255 : 0;
            p[3] = 255;
        }
    const QImage square = CameraFrameSlot::fill(frame, { 50, 50 });
    ASSERT_EQ(square.size(), QSize(50, 50));
    EXPECT_EQ(square.pixelColor(2, 25), QColor(0, 255, 0));
    EXPECT_EQ(square.pixelColor(47, 25), QColor(0, 255, 0));
    const QImage wide = CameraFrameSlot::fill(frame, { 120, 20 });
    EXPECT_EQ(wide.pixelColor(2, 10), QColor(255, 0, 0));
}

TEST(CameraPreviewNSView, MirrorIsSetNotComposed)
{
    auto layer = std::make_shared<CameraPreviewLayer>();
    CameraPreviewNSView view(layer, true);
    EXPECT_TRUE(layer->isMirrored());
    view.updateFlip(false);
    EXPECT_FALSE(layer->isMirrored());
    view.updateFlip(true);
    view.updateFlip(true);
    EXPECT_TRUE(layer->isMirrored());

    CameraPreviewNSView empty(nullptr);
    empty.updateFlip(true);
    EXPECT_TRUE(empty.isMirrored());
}

TEST_F(CameraOverlaysTest, HeadButtonsFadeInOnHoverAndAct)
{
    int closes = 0;
    // The head's square in a larger window, so the pointer can leave it through the window.
    QWidget host;
    host.resize(240, 240);
    FloatingCameraOverlayView view(
        160, [&] { ++closes; }, &host);
    host.show();
    QWindow* window = host.windowHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(view.flipButton().isVisible());

    // Over a corner of the square, outside the rounded picture, the buttons fade in.
    QTest::mouseMove(window, QPoint(2, 2));
    ASSERT_TRUE(view.isHovering());
    ASSERT_TRUE(view.flipButton().isVisible());
    QVariantAnimation& fade = view.hoverFade();
    ASSERT_EQ(fade.state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade.duration(), 120);
    fade.pause();
    const struct {
        int ms;
        double opacity;
    } fadeIn[] = { { 0, 0.0 }, { 30, 0.0625 }, { 60, 0.5 }, { 90, 0.9375 }, { 120, 1.0 } };
    for (const auto& t : fadeIn) {
        fade.setCurrentTime(t.ms);
        EXPECT_NEAR(view.buttonOpacity(), t.opacity, 1e-6) << t.ms << " ms";
        EXPECT_NEAR(view.turnOffButton().opacity(), t.opacity, 1e-6) << t.ms << " ms";
    }
    fade.stop();
    // 22 + 6 + 22 points, centred, 8 above the bottom.
    EXPECT_EQ(view.flipButton().geometry(), QRect(55, 130, 22, 22));
    EXPECT_EQ(view.turnOffButton().geometry(), QRect(83, 130, 22, 22));
    EXPECT_EQ(view.flipButton().toolTip(), "Flip camera");
    // The turn-off cross is bold: as drawn, its white covers clearly more of the red circle than
    // a regular cross of the same size does.
    const auto whiteOf = [](CircleButton& button) {
        const QImage drawn = button.grab().toImage();
        // The circle's own green, near its top edge, is what the cross adds to.
        const double circle = drawn.pixelColor(11, 3).greenF();
        double white = 0;
        for (int y = 5; y < 17; ++y)
            for (int x = 5; x < 17; ++x)
                white += std::max(0.0, drawn.pixelColor(x, y).greenF() - circle);
        return white;
    };
    CircleButton regular("xmark", 22, 9, "Turn off camera", &host);
    regular.setFill(view.turnOffButton().fill());
    EXPECT_GT(whiteOf(view.turnOffButton()), 1.3 * whiteOf(regular));

    auto& settings = platform::SettingsStore::shared();
    QTest::mouseClick(&view.flipButton(), Qt::LeftButton);
    EXPECT_TRUE(settings.boolValue("cameraFlipped", false));
    QTest::mouseClick(&view.flipButton(), Qt::LeftButton);
    EXPECT_FALSE(settings.boolValue("cameraFlipped", true));
    QTest::mouseClick(&view.turnOffButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);

    // Leaving, they fade out from where they are, then are gone.
    QTest::mouseMove(window, QPoint(200, 200));
    ASSERT_FALSE(view.isHovering());
    ASSERT_EQ(fade.state(), QAbstractAnimation::Running);
    fade.pause();
    fade.setCurrentTime(60);
    EXPECT_NEAR(view.buttonOpacity(), 0.5, 1e-6);
    EXPECT_TRUE(view.turnOffButton().isVisible()) << "still fading";
    fade.resume();
    EXPECT_TRUE(test::waitUntil([&] { return !view.turnOffButton().isVisible(); }));
    EXPECT_EQ(view.buttonOpacity(), 0.0);

    CameraPreviewNSViewDirect picture(nullptr, 160);
    EXPECT_DOUBLE_EQ(picture.cornerRadius(), 35.2);
    picture.resize(300, 300);
    EXPECT_DOUBLE_EQ(picture.cornerRadius(), 35.2);
}

// With a compositing manager the head casts a shadow around its square into margins of its
// window; without one the window is the rounded square alone. Either way the square is placed.
TEST_F(CameraOverlaysTest, HeadPanelCastsItsShadowOrIsTheRoundedSquare)
{
    CameraHeadPanel shadowed(160, true);
    EXPECT_EQ(shadowed.shadowMargins(), QMargins(15, 10, 15, 20));
    EXPECT_EQ(shadowed.size(), QSize(190, 190));
    EXPECT_EQ(shadowed.square(), QRect(15, 10, 160, 160));
    EXPECT_TRUE(shadowed.mask().isEmpty());
    shadowed.moveSquareTo(QPoint(400, 300));
    EXPECT_EQ(shadowed.pos(), QPoint(385, 290));
    test::expectShadowAround(shadowed, shadowed.square(), "camera-head-shadow");

    CameraHeadPanel shaped(160, false);
    EXPECT_EQ(shaped.size(), QSize(160, 160));
    EXPECT_EQ(shaped.square(), shaped.rect());
    // Corners of radius 35.2 are cut; the edges beside them are not.
    EXPECT_FALSE(shaped.mask().contains(QPoint(2, 2)));
    EXPECT_FALSE(shaped.mask().contains(QPoint(157, 157)));
    EXPECT_TRUE(shaped.mask().contains(QPoint(80, 1)));
    EXPECT_TRUE(shaped.mask().contains(QPoint(36, 36)));
}

TEST_F(CameraOverlaysTest, OverlayViewButtonsDimWholeAndTheFlipTurnsThePicture)
{
    auto layer = std::make_shared<CameraPreviewLayer>();
    bool flipped = false;
    int closes = 0;
    std::vector<bool> hidden;
    CameraOverlayView view(
        layer, { [&] { return flipped; }, [&](bool f) { flipped = f; } }, [&] { ++closes; },
        [&](bool h) { hidden.push_back(h); });
    view.resize(200, 200);
    view.show();
    // Faint: gray circles, the row at 0.3 dimming icon and circle alike.
    EXPECT_EQ(view.flipButton().fill().rgba(), SystemColors::gray(view.palette()).rgba());
    EXPECT_DOUBLE_EQ(view.flipButton().opacity(), 0.3);
    EXPECT_DOUBLE_EQ(view.closeButton().opacity(), 0.3);
    // Nothing of a button, its white symbol included, is more opaque than the row.
    EXPECT_NEAR(mostOpaque(view.closeButton()), 0.3, 0.01);
    EXPECT_EQ(view.closeButton().geometry(), QRect(160, 160, 30, 30));
    EXPECT_EQ(view.flipButton().geometry(), QRect(122, 160, 30, 30));
    // Rounded corners of radius 8: a corner pixel is cut, the edge beside the curve is not.
    EXPECT_FALSE(view.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(view.mask().contains(QPoint(199, 199)));
    EXPECT_TRUE(view.mask().contains(QPoint(100, 0)));
    EXPECT_TRUE(view.mask().contains(QPoint(8, 8)));
    hover(view, true);
    EXPECT_EQ(view.flipButton().fill().rgba(), SystemColors::blue(view.palette()).rgba());
    EXPECT_EQ(view.closeButton().fill().rgba(), OverlayColors::red().rgba());
    EXPECT_DOUBLE_EQ(view.closeButton().opacity(), 0.9);
    EXPECT_NEAR(mostOpaque(view.closeButton()), 0.9, 0.01);
    hover(view, false);
    EXPECT_EQ(hidden, (std::vector<bool> { true, false }));

    // Flipped means mirrored once: the picture shows mirrored, and flipping back undoes it. It
    // turns into its new side: half a turn at first (its old look), edge-on half way, none at
    // the end.
    CameraFrameView& picture = view.preview().preview();
    QVariantAnimation& turn = view.flipAnimation();
    QTest::mouseClick(&view.flipButton(), Qt::LeftButton);
    EXPECT_TRUE(flipped);
    EXPECT_TRUE(layer->isMirrored());
    ASSERT_EQ(turn.state(), QAbstractAnimation::Running);
    EXPECT_EQ(turn.duration(), 300);
    turn.pause();
    const struct {
        int ms;
        double degrees;
    } turning[] = { { 0, 180 }, { 75, 168.75 }, { 150, 90 }, { 225, 11.25 }, { 300, 0 } };
    for (const auto& t : turning) {
        turn.setCurrentTime(t.ms);
        EXPECT_NEAR(picture.turn(), t.degrees, 1e-6) << t.ms << " ms";
    }
    turn.stop();
    QTest::mouseClick(&view.flipButton(), Qt::LeftButton);
    EXPECT_FALSE(flipped);
    EXPECT_FALSE(layer->isMirrored());
    EXPECT_TRUE(test::waitUntil([&] { return turn.state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(picture.turn(), 0.0);
    QTest::mouseClick(&view.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(CameraOverlaysTest, OverlayWindowClosesWithEveryCloseAndShowsOneAtATime)
{
    CameraOverlayWindowController controller;
    EXPECT_FALSE(controller.isVisible());
    const auto camera = *CameraCaptureEngine::defaultCamera();
    controller.showCameraOverlay(camera);
    ASSERT_TRUE(controller.isVisible());
    EXPECT_EQ(controller.window()->windowTitle(), "Camera Overlay");
    EXPECT_EQ(controller.window()->size(), QSize(200, 200));
    ASSERT_TRUE(
        test::waitUntil([&] { return controller.view()->preview().preview().pictureCount() > 0; }));

    // A second show replaces the first: one engine reads the camera.
    controller.showCameraOverlay(camera);
    CameraStreamHub::shared().waitUntilIdle();
    EXPECT_EQ(viewers(), 1);

    // The title bar's close stops the engine too.
    controller.window()->close();
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(controller.cameraEngine(), nullptr);
    CameraStreamHub::shared().waitUntilIdle();
    EXPECT_EQ(viewers(), 0);

    // A camera that cannot be set up opens nothing.
    controller.showCameraOverlay(CaptureDevice { "missing:0", "Missing", "", {} });
    EXPECT_FALSE(controller.isVisible());
}

TEST_F(CameraOverlaysTest, HeadAndRecordingShareOneStream)
{
    auto& head = FloatingCameraHeadController::shared();
    QWidget reference;
    reference.setGeometry(100, 200, 400, 300);
    reference.show();
    head.show(SyntheticCameraBackend::kName, &reference);
    ASSERT_TRUE(test::waitUntil([&] { return head.isVisible(); }));
    ASSERT_TRUE(test::waitUntil([&] { return head.preview()->pictureCount() > 0; }));
    // 16 points above the window's frame, centred on it; shown again, 12 points above.
    const QRect frame = reference.frameGeometry();
    const int left = static_cast<int>(std::lround(frame.x() + frame.width() / 2.0 - 80));
    EXPECT_EQ(head.window()->frameGeometry().topLeft(), QPoint(left, frame.top() - 16 - 160));
    head.show("another name", &reference); // shown: only moves
    EXPECT_EQ(head.window()->frameGeometry().topLeft(), QPoint(left, frame.top() - 12 - 160));

    // The recording's engine joins the head's stream.
    CameraCaptureEngine recording;
    std::atomic<int> frames { 0 };
    recording.setFrameHandler([&](const platform::SampleBufferRef&) { ++frames; });
    recording.setupCamera(*CameraCaptureEngine::defaultCamera());
    recording.startCapture();
    ASSERT_TRUE(test::waitUntil([&] { return frames > 0; }));
    EXPECT_EQ(viewers(), 2);

    // The picture follows "cameraFlipped" at once.
    platform::SettingsStore::shared().setValue("cameraFlipped", true);
    EXPECT_TRUE(head.preview()->previewLayer()->isMirrored());

    head.hide();
    head.waitUntilIdle();
    EXPECT_EQ(viewers(), 1);
    const int before = frames;
    ASSERT_TRUE(test::waitUntil([&] { return frames > before; }));
    recording.stopCapture();
    CameraStreamHub::shared().waitUntilIdle();
    EXPECT_EQ(viewers(), 0);
}

// The head comes with its camera's first picture: a camera that opens but has delivered
// nothing shows no panel, however often it is asked; one hidden before its picture is shown (a
// recording starting) never comes; one that cannot stream stays hidden with no session and says
// so.
TEST_F(CameraOverlaysTest, HeadShowsOnlyOnceItsCameraDelivers)
{
    // A camera that opens at once but is slow to deliver.
    auto gated = std::make_shared<test::TestCameras>();
    gated->letThrough = false;
    platform::CameraDirectory::setHardwareBackend(gated);
    auto& head = FloatingCameraHeadController::shared();
    QWidget reference;
    reference.setGeometry(100, 200, 400, 300);
    reference.show();
    const auto gatedViewers
        = [] { return CameraStreamHub::shared().viewerCount(test::TestCameras::kUniqueID); };

    head.show(test::TestCameras::kName, &reference);
    head.show(test::TestCameras::kName, &reference);
    head.waitUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(CameraStreamHub::shared().isStreaming(test::TestCameras::kUniqueID));
    EXPECT_EQ(gatedViewers(), 1) << "asked twice, one session";
    EXPECT_FALSE(head.isVisible());
    EXPECT_EQ(head.window(), nullptr) << "no empty frame on screen";
    gated->letThrough = true;
    ASSERT_TRUE(test::waitUntil([&] { return head.isVisible(); }));
    ASSERT_TRUE(test::waitUntil([&] { return head.preview()->pictureCount() > 0; }));
    EXPECT_EQ(head.window()->frameGeometry().bottom(), reference.frameGeometry().top() - 17)
        << "placed by the window it was asked for";

    // Hidden while its first picture is on its way to the main thread.
    head.hide();
    head.waitUntilIdle();
    gated->delivered = 0;
    head.show(test::TestCameras::kName, &reference);
    // Without turning the event loop, so the picture's news waits there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gated->delivered == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GT(gated->delivered, 0);
    head.hide();
    head.waitUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(head.isVisible());
    EXPECT_EQ(head.window(), nullptr);
    EXPECT_EQ(gatedViewers(), 0);

    // A camera that cannot stream.
    platform::CameraDirectory::setHardwareBackend(std::make_shared<BrokenCameras>());
    testing::internal::CaptureStdout();
    head.show("Broken Camera", &reference);
    head.waitUntilIdle();
    const bool dropped = test::waitUntil([&] { return !head.currentDeviceID().has_value(); });
    head.waitUntilIdle();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(dropped) << "no session kept";
    EXPECT_FALSE(head.isVisible());
    EXPECT_EQ(head.window(), nullptr);
    EXPECT_EQ(CameraStreamHub::shared().viewerCount("broken:0"), 0);
    EXPECT_NE(printed.find("⚠️ FloatingCameraHead: Failed to create input - Device busy"),
        std::string::npos)
        << printed;
    // Nothing is left in the way of the next showing.
    head.show(SyntheticCameraBackend::kName, &reference);
    EXPECT_TRUE(test::waitUntil([&] { return head.isVisible(); }));
}

TEST_F(CameraOverlaysTest, FailedSwitchKeepsTheCurrentCamera)
{
    platform::CameraDirectory::setHardwareBackend(std::make_shared<BrokenCameras>());
    auto& head = FloatingCameraHeadController::shared();
    head.show(SyntheticCameraBackend::kName, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return head.isVisible(); }));
    ASSERT_TRUE(test::waitUntil([&] { return head.preview()->pictureCount() > 0; }));
    head.switchCamera("Broken Camera");
    head.waitUntilIdle();
    EXPECT_EQ(head.currentDeviceID(), SyntheticCameraBackend::kUniqueID);
    EXPECT_EQ(viewers(), 1);
    const auto before = head.preview()->pictureCount();
    ASSERT_TRUE(test::waitUntil([&] { return head.preview()->pictureCount() > before; }));

    // The turn-off button: "recordCamera" goes false and the head goes.
    platform::SettingsStore::shared().setValue("recordCamera", true);
    hover(*head.overlay(), true);
    QTest::mouseClick(&head.overlay()->turnOffButton(), Qt::LeftButton);
    EXPECT_FALSE(platform::SettingsStore::shared().boolValue("recordCamera", true));
    EXPECT_FALSE(head.isVisible());
    head.waitUntilIdle();
    EXPECT_EQ(viewers(), 0);
}

TEST_F(CameraOverlaysTest, PopoverPicksAndWithdraws)
{
    std::vector<std::string> calls;
    CameraSelectionPopover popover(
        [&](const std::optional<CaptureDevice>& camera) {
            calls.push_back(camera ? camera->localizedName : "(none)");
        },
        [&] { calls.push_back("close"); });
    popover.show();
    ASSERT_EQ(popover.cameras().size(), 1u);
    EXPECT_EQ(popover.rows().size(), 1);
    EXPECT_EQ(popover.selectedCamera(), "");
    popover.pick(0);
    EXPECT_EQ(popover.selectedCamera(), SyntheticCameraBackend::kName);
    popover.pick(0);
    EXPECT_EQ(popover.selectedCamera(), "");
    EXPECT_EQ(calls,
        (std::vector<std::string> { SyntheticCameraBackend::kName, "close", "(none)", "close" }));
    // The row under the pointer is highlighted, and only while the pointer is over it.
    QWidget& row = *popover.rows().front();
    const QImage plain = row.grab().toImage();
    hover(row, true);
    EXPECT_EQ(popover.hoverIndex(), 0);
    EXPECT_NE(row.grab().toImage(), plain);
    hover(row, false);
    EXPECT_EQ(popover.hoverIndex(), -1);
    EXPECT_EQ(row.grab().toImage(), plain);

    // No camera: the one "No Cameras Found" row, nothing to pick.
    struct NoCameras : platform::CameraBackend {
        std::vector<platform::CameraDeviceInfo> devices() override { return {}; }
        std::unique_ptr<platform::CameraSource> open(
            const std::string&, const platform::CameraFormat&) override
        {
            return nullptr;
        }
    };
    platform::CameraDirectory::setSyntheticCameraEnabled(false);
    platform::CameraDirectory::setHardwareBackend(std::make_shared<NoCameras>());
    CameraSelectionPopover empty([&](const auto&) { calls.push_back("picked"); }, [] {});
    empty.show();
    ASSERT_EQ(empty.rows().size(), 1);
    EXPECT_EQ(empty.rows().front()->objectName(), "No Cameras Found");
    empty.pick(0);
    EXPECT_EQ(calls.size(), 4u);
}

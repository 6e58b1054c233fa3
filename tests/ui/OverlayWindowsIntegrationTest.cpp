// The live overlay's windows on the X server: a click passes through the pointer window to the
// window below, the pointer window shows in a display recording and not in an application one
// (with a window manager's client list that leaves it out), and the magnifier shows what lies
// under the pointer without our own windows, read off the main thread for the latest place and
// read again only when the screen beneath changes. A new picture or move reaches the server
// without waiting for the event loop, or in one write with the others of its batch.
#include "ui/overlays/CursorOverlayWindowSet.h"
#include "ui/overlays/MagnifierCapture.h"
#include "ui/overlays/OverlayGeometry.h"
#include "ui/overlays/OverlayWindow.h"
#include "ui/overlays/ScreenMagnifierView.h"

#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "X11TestWindows.h"
#include "capture/ContentFilterRules.h"
#include "model/Constants.h"
#include "platform/x11/Compositing.h"
#include "platform/x11/ScreenGrabber.h"
#include "platform/x11/ShareableContentProvider.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

using namespace qv;
using namespace qv::ui;
using qv::test::X11TestWindows;

class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class OverlayWindowsIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveX11() || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs the X server";
        platform::ShareableContentProvider::setOwnApplication(
            Constants::bundleIdentifier(), "quorvantelis");
        windows = std::make_unique<CursorOverlayWindowSet>();
    }

    // A point of the server's screen as the overlays take it.
    static platform::Point at(int x, int y)
    {
        return OverlayGeometry::fromScreen(
            QPointF(x, y), QGuiApplication::primaryScreen()->geometry());
    }

    void settle()
    {
        x.sync();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QColor grabbed(const platform::ContentFilter& filter, int px, int py)
    {
        platform::ScreenGrabber grabber(filter);
        platform::StreamConfiguration config;
        config.showsCursor = false;
        auto frame = grabber.grab(config);
        if (!frame)
            return {};
        const uint8_t* p = frame->pixels->row(py) + px * 4;
        return QColor(p[2], p[1], p[0]);
    }

    // What the server shows at one point of the screen.
    QColor screenPixel(int px, int py)
    {
        xcb_get_image_reply_t* image = xcb_get_image_reply(x.connection(),
            xcb_get_image(x.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(),
                static_cast<int16_t>(px), static_cast<int16_t>(py), 1, 1, ~0u),
            nullptr);
        if (!image)
            return {};
        const uint8_t* p = xcb_get_image_data(image);
        QColor color(p[2], p[1], p[0]);
        std::free(image);
        return color;
    }

    // What the server shows in `area` of the screen.
    QImage screenArea(const QRect& area)
    {
        xcb_get_image_reply_t* image = xcb_get_image_reply(x.connection(),
            xcb_get_image(x.connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, x.root(),
                static_cast<int16_t>(area.x()), static_cast<int16_t>(area.y()),
                static_cast<uint16_t>(area.width()), static_cast<uint16_t>(area.height()), ~0u),
            nullptr);
        if (!image)
            return {};
        const QImage shown = QImage(xcb_get_image_data(image), area.width(), area.height(),
            area.width() * 4, QImage::Format_RGB32)
                                 .copy();
        std::free(image);
        return shown;
    }

    // Where `window` stands among the root's children, bottom first; -1 when it is not there.
    int stackPosition(uint32_t window)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
            x.connection(), xcb_query_tree(x.connection(), x.root()), nullptr);
        if (!tree)
            return -1;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        int at = -1;
        for (int i = 0; i < count; ++i)
            if (children[i] == window)
                at = i;
        std::free(tree);
        return at;
    }

    X11TestWindows x;
    std::unique_ptr<CursorOverlayWindowSet> windows;
};

} // namespace

TEST_F(OverlayWindowsIntegrationTest, ClickPassesThroughThePointerWindow)
{
    PressCounter below;
    below.setWindowFlag(Qt::FramelessWindowHint);
    below.setGeometry(900, 700, 200, 200);
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));

    windows->setHighlightVisible(true);
    windows->mouseEvent(MouseEventType::leftMouseDown, at(1000, 800), false);
    auto& pointer = windows->pointerWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pointer));
    EXPECT_EQ(pointer.geometry(), QRect(965, 765, 70, 70));

    // Passed over by the window manager and never focused.
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        x.connection(), xcb_get_window_attributes(x.connection(), pointer.winId()), nullptr);
    ASSERT_NE(attributes, nullptr);
    EXPECT_TRUE(attributes->override_redirect);
    std::free(attributes);

    // Pressed on the ring itself.
    xcb_test_fake_input(
        x.connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root(), 1027, 800, 0);
    xcb_test_fake_input(x.connection(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(x.connection(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    settle();
    EXPECT_TRUE(test::waitUntil([&] { return below.presses == 1; }));
}

TEST_F(OverlayWindowsIntegrationTest, PointerShowsInDisplayRecordingsOnly)
{
    // Another application's window, listed as a window manager lists its clients.
    X11TestWindows::Options other;
    other.title = "Recorded window";
    other.pid = 0;
    x.create(850, 900, 200, 150, 0x00FF00, other);
    windows->setHighlightVisible(true);
    windows->mouseEvent(MouseEventType::leftMouseDown, at(950, 975), false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&windows->pointerWindow()));
    settle();

    // The manager's list leaves override-redirect windows out; ours are listed all the same.
    platform::ShareableContentSnapshot content;
    ASSERT_TRUE(test::waitUntil([&] {
        content = platform::ShareableContentProvider::load();
        return std::any_of(content.windows.begin(), content.windows.end(),
            [](const platform::ShareableWindow& w) { return w.title == "Mouse Pointer"; });
    }));
    const auto self = ContentFilterRules::getSelfApp(content);
    ASSERT_TRUE(self);
    const auto recorded = std::find_if(content.windows.begin(), content.windows.end(),
        [](const platform::ShareableWindow& w) { return w.title == "Recorded window"; });
    ASSERT_NE(recorded, content.windows.end());
    ASSERT_TRUE(recorded->owningApplication);
    const auto& display = content.displays.front();

    // On the middle ring: blue at 0.8 in a display recording, the window below in an
    // application recording.
    const QColor shown = grabbed(
        ContentFilterRules::screen(display, content, BackgroundType::wallpaper, {}), 977, 975);
    EXPECT_GT(shown.blue(), 150) << shown.name().toStdString();
    EXPECT_LT(shown.green(), 150) << shown.name().toStdString();
    const QColor left = grabbed(ContentFilterRules::application({ *recorded->owningApplication },
                                    display, content, BackgroundType::wallpaper),
        977, 975);
    EXPECT_EQ(left, QColor(0, 255, 0)) << left.name().toStdString();
}

TEST_F(OverlayWindowsIntegrationTest, MagnifierShowsWhatLiesUnderThePointerWithoutOurWindows)
{
    X11TestWindows::Options other;
    other.title = "Someone else's window";
    other.pid = 0;
    const uint32_t red = x.create(975, 815, 100, 80, 0xFF0000, other);
    // The red window is where it was asked to be, under the pointer: a window manager that
    // placed it elsewhere fails the set-up, not the magnifier.
    xcb_test_fake_input(
        x.connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root(), 1025, 855, 0);
    ASSERT_TRUE(test::waitUntil([&] { return x.windowUnderPointer() == x.topLevelOf(red); }))
        << "set-up: the red window is not under the pointer";
    const auto pointer = at(1025, 855);
    // The pointer's ring is on screen over the red window first.
    windows->setHighlightVisible(true);
    windows->mouseEvent(MouseEventType::mouseMoved, pointer, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&windows->pointerWindow()));
    ASSERT_TRUE(test::waitUntil([&] { return screenPixel(1025 + 27, 855) != QColor(255, 0, 0); }));
    windows->setMagnifierVisible(true);
    auto& magnifier = windows->magnifierWindow();
    auto picture = [&]() -> QImage {
        auto* view = dynamic_cast<ScreenMagnifierView*>(magnifier.content());
        return view ? view->screenshot() : QImage();
    };
    // Every picture from the first leaves out our windows: the centre and a point of the
    // pointer's ring show the red window beneath, and the corner what lies around it, where a
    // magnified copy of the magnifier's own last picture would show red. Each step waits for
    // the picture of its own place (the window moves with it): a late picture of the place
    // before would end the step early, and the next one's request could replace this one's.
    for (int step = 0; step < 20; ++step) {
        SCOPED_TRACE(testing::Message() << "picture " << step);
        const int pictures = magnifier.pictureCount();
        const platform::Point place { pointer.x + step % 2, pointer.y };
        ASSERT_TRUE(test::keepSendingUntil(
            [&] { windows->mouseEvent(MouseEventType::mouseMoved, place, false); },
            [&] {
                return magnifier.pictureCount() > pictures && magnifier.frame().x == place.x - 201;
            }));
        const QImage p = picture();
        ASSERT_FALSE(p.isNull());
        EXPECT_EQ(p.pixelColor(67, 58), QColor(255, 0, 0));
        EXPECT_EQ(p.pixelColor(67 + 27, 58), QColor(255, 0, 0));
        EXPECT_NE(p.pixelColor(0, 0), QColor(255, 0, 0));
    }
    windows->mouseEvent(MouseEventType::mouseMoved, pointer, false);
    ASSERT_TRUE(test::waitUntil([&] {
        return magnifier.frame().x == pointer.x - 201 && !picture().isNull()
            && picture().pixelColor(67 + 27, 58) == QColor(255, 0, 0);
    }));
    const QImage p = picture();
    EXPECT_EQ(p.size(), QSize(134, 116));
    // The red window is smaller than the magnified area: its corner shows what lies around.
    EXPECT_NE(p.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_TRUE(test::waitUntil(
        [&] { return magnifier.geometry() == QRect(1025 - 201, 855 - 174, 402, 348); }));
    // On screen: the red window at three times its size, past the real one's right edge, and
    // the frame over the two outermost of the three columns that a picture's pixel makes.
    EXPECT_TRUE(test::waitUntil([&] { return screenPixel(1025 + 100, 855 + 90) == Qt::red; }));
    EXPECT_NE(screenPixel(1025 - 201, 855), screenPixel(1025 - 199, 855));
    EXPECT_GT(screenPixel(1025 - 201, 855).blue(), screenPixel(1025 - 199, 855).blue());

    // The pointer window stays above the magnifier, once the server has Qt's requests.
    const auto pointerId = static_cast<uint32_t>(windows->pointerWindow().winId());
    const auto magnifierId = static_cast<uint32_t>(magnifier.winId());
    EXPECT_TRUE(test::waitUntil([&] {
        const int magnifierAt = stackPosition(magnifierId);
        return magnifierAt >= 0 && stackPosition(pointerId) > magnifierAt;
    }));

    // Another window mapped over both: the next moves bring the magnifier above it again, and
    // the pointer above the magnifier. A window manager keeps the windows it manages below
    // those it leaves alone, as these are: there the new window stays beneath them.
    X11TestWindows::Options cover;
    cover.title = "Window on top";
    cover.pid = 0;
    const uint32_t coverId = x.topLevelOf(x.create(700, 600, 400, 300, 0x0000FF, cover));
    x.sync();
    if (x.managed()) {
        EXPECT_GE(stackPosition(coverId), 0);
        EXPECT_LT(stackPosition(coverId), stackPosition(magnifierId));
        return;
    }
    ASSERT_GT(stackPosition(coverId), stackPosition(pointerId));
    double step = 0;
    EXPECT_TRUE(test::keepSendingUntil(
        [&] {
            // Each move to a new place, so each one is followed.
            step += 1;
            windows->mouseEvent(MouseEventType::mouseMoved, { pointer.x + step, pointer.y }, false);
        },
        [&] {
            const int magnifierAt = stackPosition(magnifierId);
            return magnifierAt > stackPosition(coverId) && stackPosition(pointerId) > magnifierAt;
        }));
}

// A new picture or move of a window on screen reaches the server at once, without a turn of the
// event loop; within batches, those of every overlay window wait for the outermost one's end and
// go out together. Qt hears of a place the window was moved to past it once the window rests,
// and a window hidden before that and sent back to the place Qt still holds shows there. Without
// MIT-SHM the pictures go through Qt, at its next paint, and show all the same.
TEST_F(OverlayWindowsIntegrationTest, PicturesAndMovesGoOutAtOnceOrWithTheirBatch)
{
    auto solid = [](QColor colour) {
        QImage picture(134, 116, QImage::Format_RGB32);
        picture.fill(colour);
        return std::make_unique<ScreenMagnifierView>(picture, MouseEventType::mouseMoved);
    };
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto frameAt = [&](int left, int top) {
        return platform::Rect(left, screen.height() - top - 348, 402, 348);
    };
    OverlayWindow w("Test overlay", frameAt(100, 100), OverlayWindow::kFloatingLevel, false);
    w.setContent(solid(Qt::red));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(test::waitUntil([&] { return screenPixel(300, 270) == Qt::red; }));
    // Where the server has the window now.
    auto placeOnServer = [&] {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
            x.connection(), xcb_get_geometry(x.connection(), w.winId()), nullptr);
        if (!geometry)
            return QPoint(-1, -1);
        const QPoint place(geometry->x, geometry->y);
        std::free(geometry);
        return place;
    };
    // Asks the server until `shown` holds, running no events meanwhile.
    auto withoutEvents = [&](const std::function<bool()>& shown) {
        QElapsedTimer waited;
        waited.start();
        while (!shown())
            if (waited.elapsed() > 5000)
                return false;
        return true;
    };
    auto colourAt = [&](int px, int py, QColor colour) {
        return [=, this] { return screenPixel(px, py) == colour; };
    };
    const bool sharedMemory = x.serverHas("MIT-SHM");
    auto pictureShown = [&](const std::function<bool()>& shown) {
        return sharedMemory ? withoutEvents(shown) : test::waitUntil(shown);
    };

    w.setContent(solid(Qt::blue));
    EXPECT_TRUE(pictureShown(colourAt(300, 270, Qt::blue))) << "a picture at once";
    w.setFrame(frameAt(600, 100));
    EXPECT_TRUE(withoutEvents([&] { return placeOnServer() == QPoint(600, 100); }))
        << "a move at once";
    {
        const OverlayWindow::Batch outer;
        {
            const OverlayWindow::Batch inner;
            w.setContent(solid(Qt::green));
        }
        w.setFrame(frameAt(100, 100));
        x.sync();
        EXPECT_EQ(placeOnServer(), QPoint(600, 100)) << "waits for the outermost batch's end";
        EXPECT_EQ(screenPixel(800, 270), Qt::blue) << "waits for the outermost batch's end";
    }
    EXPECT_TRUE(pictureShown(colourAt(300, 270, Qt::green))) << "goes out with the move";

    w.setFrame(frameAt(600, 100));
    EXPECT_TRUE(test::waitUntil([&] { return w.geometry() == QRect(600, 100, 402, 348); }))
        << "Qt hears of the place once the window rests";
    w.setFrame(frameAt(100, 100));
    w.hide();
    w.setFrame(frameAt(600, 100));
    w.show();
    EXPECT_TRUE(withoutEvents([&] { return placeOnServer() == QPoint(600, 100); }))
        << "a place Qt held is sent all the same";
    EXPECT_TRUE(test::waitUntil(colourAt(800, 270, Qt::green))) << "painted when exposed";
    EXPECT_EQ(w.geometry(), QRect(600, 100, 402, 348));
}

// The magnifier reads the screen on a thread of its own and hands each picture back with the
// place it was asked for; a request the magnifier's hiding cancelled never shows, even when its
// read was already under way.
TEST_F(OverlayWindowsIntegrationTest, MagnifierPicturesComeBackForTheLatestPlaceOnly)
{
    X11TestWindows::Options other;
    other.title = "Someone else's window";
    other.pid = 0;
    x.create(300, 300, 200, 200, 0x00FF00, other);
    x.sync();
    std::vector<std::pair<platform::Point, QColor>> delivered;
    MagnifierCapture capture([&](QImage picture, platform::Point pointer) {
        delivered.emplace_back(pointer, picture.pixelColor(67, 58));
    });
    const auto cancelled = at(100, 100);
    const auto wanted = at(400, 400);
    capture.request(cancelled);
    capture.cancel();
    capture.request(wanted);
    ASSERT_TRUE(test::waitUntil([&] { return !delivered.empty(); }));
    ASSERT_EQ(delivered.size(), 1u) << "only the request made after the cancel";
    EXPECT_EQ(delivered[0].first.x, wanted.x);
    EXPECT_EQ(delivered[0].first.y, wanted.y);
    EXPECT_EQ(delivered[0].second, QColor(0, 255, 0)) << "the window under the pointer";
}

// Moves over a screen that stays as it is are cut from the last read, without reading it again;
// whatever another application then changes under the pointer shows in the next pictures.
TEST_F(OverlayWindowsIntegrationTest, MagnifierReadsAgainWhenTheScreenBeneathChanges)
{
    struct Case {
        const char* change;
        std::function<void(uint32_t window)> make;
        QColor shown; // invalid: anything but the window's green
    };
    const Case cases[] = {
        { "the window draws in another colour",
            [&](uint32_t window) {
                const uint32_t red = 0xFF0000;
                xcb_change_window_attributes(x.connection(), window, XCB_CW_BACK_PIXEL, &red);
                xcb_clear_area(x.connection(), 0, window, 0, 0, 0, 0);
            },
            QColor(255, 0, 0) },
        { "the window moves away",
            [&](uint32_t window) {
                const uint32_t place[] = { 1200, 300 };
                xcb_configure_window(
                    x.connection(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
            },
            QColor() },
        { "another window opens over it",
            [&](uint32_t) {
                X11TestWindows::Options over;
                over.title = "Window over it";
                over.pid = 0;
                x.create(350, 350, 100, 100, 0x0000FF, over);
            },
            QColor(0, 0, 255) },
    };
    const QColor green(0, 255, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        X11TestWindows::Options other;
        other.title = "Someone else's window";
        other.pid = 0;
        const uint32_t window = x.create(300, 300, 200, 200, 0x00FF00, other);
        x.sync();
        int deliveries = 0;
        QColor centre;
        MagnifierCapture capture([&](QImage picture, platform::Point) {
            ++deliveries;
            centre = picture.pixelColor(67, 58);
        });
        // Each request a point further, all inside the window.
        int step = 0;
        bool atOnce = false;
        auto next = [&] {
            const int before = deliveries;
            capture.request(at(400 + step++ % 20, 400));
            atOnce = deliveries > before;
        };
        ASSERT_TRUE(test::keepSendingUntil(next, [&] { return atOnce && centre == green; }))
            << "moves over an unchanged screen are answered from the last read";
        const int reads = capture.readCount();
        next();
        EXPECT_TRUE(atOnce);
        EXPECT_EQ(capture.readCount(), reads);

        c.make(window);
        x.sync();
        EXPECT_TRUE(test::keepSendingUntil(next,
            [&] {
                return c.shown.isValid() ? centre == c.shown : centre.isValid() && centre != green;
            }))
            << "shown: " << centre.name().toStdString();
        x.destroy(window);
    }
}

// Where nothing composites, a translucent pixel would show its premultiplied colour, dark the
// fainter it is: the highlight ring, a ripple and the drawn cursor show over a light window in
// their own bright colours, and their faint glow does not box the drawn cursor in.
TEST_F(OverlayWindowsIntegrationTest, WithoutACompositorOverlaysShowNoDarkPixels)
{
    if (platform::hasCompositingManager())
        GTEST_SKIP() << "a compositing manager blends the overlays";
    const QColor light(0xD0, 0xD0, 0xD0);
    X11TestWindows::Options other;
    other.title = "Light window";
    other.pid = 0;
    x.create(1200, 550, 400, 400, light.rgb() & 0xFFFFFF, other);
    x.sync();
    const QPoint centre(1400, 750);
    // `darkest`: the least a pixel's brightest channel may be. Blended over the light window,
    // the pressed ring's blue, the blue ripple and the drawn cursor keep a channel of 140 or
    // more; the resting rings (black and grey at 0.3) are 145 or more, a ripple of black at
    // 0.5 is 104.
    struct Case {
        const char* overlay;
        std::function<OverlayWindow&()> show;
        int side;
        int darkest;
    };
    const Case cases[] = {
        { "the highlight of a press",
            [&]() -> OverlayWindow& {
                windows->setHighlightVisible(true);
                windows->mouseEvent(
                    MouseEventType::leftMouseDown, at(centre.x(), centre.y()), false);
                return windows->pointerWindow();
            },
            70, 140 },
        { "the highlight at rest",
            [&]() -> OverlayWindow& {
                windows->setHighlightVisible(true);
                windows->mouseEvent(MouseEventType::mouseMoved, at(centre.x(), centre.y()), false);
                return windows->pointerWindow();
            },
            70, 140 },
        { "a click's ripple",
            [&]() -> OverlayWindow& {
                windows->clickAccepted(at(centre.x(), centre.y()), ClickType::leftClick);
                return windows->rippleWindow();
            },
            200, 140 },
        { "a black ripple at half opacity",
            [&]() -> OverlayWindow& {
                windows->configureCustomCursor(
                    CursorStyle::circle, 24, true, false, true, CodableColor { 0, 0, 0, 0.5 });
                windows->clickAccepted(at(centre.x(), centre.y()), ClickType::leftClick);
                return windows->rippleWindow();
            },
            200, 100 },
        { "the drawn cursor",
            [&]() -> OverlayWindow& {
                windows->configureCustomCursor(
                    CursorStyle::circle, 24, true, false, false, std::nullopt);
                windows->mouseEvent(MouseEventType::mouseMoved, at(centre.x(), centre.y()), false);
                return windows->pointerWindow();
            },
            48, 140 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overlay);
        windows = std::make_unique<CursorOverlayWindowSet>();
        const QRect square(centre - QPoint(c.side / 2, c.side / 2), QSize(c.side, c.side));
        // The first picture on screen that differs from the window beneath. Shown again and
        // again: a ripple lasts a fraction of a second, which a busy machine may spend before
        // the first look.
        QImage seen;
        ASSERT_TRUE(test::keepSendingUntil([&] { c.show(); },
            [&] {
                seen = screenArea(square);
                for (int py = 0; py < seen.height(); ++py)
                    for (int px = 0; px < seen.width(); ++px)
                        if (seen.pixelColor(px, py) != light)
                            return true;
                return false;
            }));
        int drawn = 0;
        int dark = 0;
        for (int py = 0; py < seen.height(); ++py)
            for (int px = 0; px < seen.width(); ++px) {
                const QColor p = seen.pixelColor(px, py);
                if (p == light)
                    continue;
                ++drawn;
                if (std::max({ p.red(), p.green(), p.blue() }) < c.darkest)
                    ++dark;
            }
        EXPECT_GT(drawn, 20);
        EXPECT_EQ(dark, 0) << "of " << drawn << " pixels drawn";
        for (const QPoint corner : { QPoint(0, 0), QPoint(c.side - 1, 0), QPoint(0, c.side - 1),
                 QPoint(c.side - 1, c.side - 1) })
            EXPECT_EQ(seen.pixelColor(corner), light) << "a corner of the window's square";
    }
}

// What the user sees in the server's pixels is where the windows take the pointer and where the
// overlays lie, at scale 1 and on a scaled desktop: ui.ScaledDesktopIntegrationTest.scale2 (3840
// by 2160 at Qt scale 2) and .scale15 (1920 by 1080 at 1.5), each also under openbox (.openbox,
// .scale2openbox, .scale15openbox). The panel's Pause and Stop pressed at their drawn places take
// the click; the highlight, the drawn cursor, a click's ripple and the magnifier lie centred on
// the pointer at their size in points, followed by the real pointer monitor as the pointer moves,
// and the magnifier shows three of the screen's pixels a pixel; the trimmer and Settings open
// within the available area beside a panel that reserves the screen's bottom 52 px.
#include "ui/overlays/CursorOverlayWindowSet.h"
#include "ui/overlays/OverlayWindow.h"
#include "ui/panel/FloatingRecordingPanelController.h"
#include "ui/panel/FloatingRecordingPanelView.h"
#include "ui/panel/PanelCircleButton.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/trimmer/VideoTrimmerManager.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include "RecorderDesktopTest.h"
#include "TestSupport.h"
#include "TrimmerTestMedia.h"
#include "UseX11BeforeMain.h"
#include "model/Constants.h"
#include "platform/x11/ShareableContentProvider.h"
#include "recording/CursorOverlayController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>

namespace {

using namespace qv;
using qv::test::rectText;
using qv::test::waitUntil;

class ScaledDesktopIntegrationTest : public test::RecorderDesktopTest {
protected:
    void SetUp() override
    {
        test::RecorderDesktopTest::SetUp();
        if (IsSkipped())
            return;
        scale = QGuiApplication::primaryScreen()->devicePixelRatio();
        // A scaled server's run is at its scale, not silently at 1.
        const std::string server
            = std::getenv("QV_TEST_X_SERVER") ? std::getenv("QV_TEST_X_SERVER") : "";
        if (server.rfind("scale2", 0) == 0) {
            ASSERT_EQ(scale, 2.0) << "set-up: Xft.dpi 192";
        } else if (server.rfind("scale15", 0) == 0) {
            ASSERT_EQ(scale, 1.5) << "set-up: Xft.dpi 144";
        }
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(desktop->connection())).data;
        screenPixels = QSize(s->width_in_pixels, s->height_in_pixels);
    }

    uint32_t idOf(const QWidget& window) const { return static_cast<uint32_t>(window.winId()); }

    // A window of another program that no manager moves: a solid square of the screen.
    uint32_t solidSquare(const QRect& at, uint32_t rgb)
    {
        xcb_connection_t* c = desktop->connection();
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const uint32_t id = xcb_generate_id(c);
        const uint32_t values[] = { rgb, 1 };
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, s->root, static_cast<int16_t>(at.x()),
            static_cast<int16_t>(at.y()), static_cast<uint16_t>(at.width()),
            static_cast<uint16_t>(at.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, id);
        desktop->sync();
        return id;
    }

    // The available area in the server's pixels: the window manager's work area where one
    // runs, else the whole screen.
    QRect availablePixels()
    {
        const auto area = desktop->cardinals(desktop->root(), "_NET_WORKAREA");
        if (area.size() >= 4)
            return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
        return QRect(QPoint(0, 0), screenPixels);
    }

    double scale = 1.0;
    QSize screenPixels;
};

} // namespace

// Each button pressed at the centre of its circle as the server shows it: the window's place in
// pixels and the button's place in the window at the screen's scale.
TEST_F(ScaledDesktopIntegrationTest, PanelButtonsTakeTheClickWhereTheyAreDrawn)
{
    ui::FloatingRecordingPanelController controller;
    controller.prewarmPanel();
    ASSERT_TRUE(waitUntil([&] { return controller.panel() != nullptr; }));
    ui::FloatingRecordingPanelView& panel = *controller.panel();
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    for (QAbstractButton* button :
        std::initializer_list<QAbstractButton*> { panel.pauseButton(), panel.stopButton() }) {
        SCOPED_TRACE(button->objectName().toStdString());
        int clicks = 0;
        const auto counted = QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        const QPointF inWindow = button->mapTo(&panel, QRectF(button->rect()).center());
        QPoint at;
        // Once the server has the panel where Qt put it, on top at the button's place.
        EXPECT_TRUE(waitUntil([&] {
            at = desktop->placeOf(idOf(panel)).topLeft() + (inWindow * scale).toPoint();
            input->moveTo(at);
            return desktop->topLevelUnderPointer() == desktop->topLevelOf(idOf(panel));
        })) << "the panel does not take the pointer at "
            << at.x() << "," << at.y() << " px; the window lies at "
            << rectText(desktop->placeOf(idOf(panel)));
        input->click(at);
        EXPECT_TRUE(waitUntil([&] { return clicks == 1; }));
        QObject::disconnect(counted);
    }
    panel.hide();
}

// Each overlay followed from the pointer monitor's first place to the next: the window's centre
// on the pointer and its sides the overlay's points at the screen's scale, in pixels, within
// one pixel for the rounding of a window's place to whole points.
TEST_F(ScaledDesktopIntegrationTest, OverlaysLieCentredOnThePointerAtTheirSize)
{
    platform::ShareableContentProvider::setOwnApplication(
        Constants::bundleIdentifier(), "quorvantelis");
    using Windows = ui::CursorOverlayWindowSet;
    struct Case {
        const char* overlay;
        std::function<void(CursorOverlayController&)> configure;
        std::function<ui::OverlayWindow&(Windows&)> window;
        QSizeF points;
        bool click;
    };
    const Case cases[] = {
        { "the highlight", [](CursorOverlayController& c) { c.setHighlightEnabled(true); },
            [](Windows& w) -> ui::OverlayWindow& { return w.pointerWindow(); }, QSizeF(70, 70),
            false },
        { "the drawn cursor",
            [](CursorOverlayController& c) {
                c.configureCustomCursor(CursorStyle::arrow, 24, true, false, false, std::nullopt);
            },
            [](Windows& w) -> ui::OverlayWindow& { return w.pointerWindow(); }, QSizeF(48, 48),
            false },
        { "a click's ripple",
            [](CursorOverlayController& c) {
                c.configureCustomCursor(std::nullopt, 24, false, false, true, std::nullopt);
            },
            [](Windows& w) -> ui::OverlayWindow& { return w.rippleWindow(); }, QSizeF(200, 200),
            true },
        { "the magnifier", [](CursorOverlayController& c) { c.setMagnifierEnabled(true); },
            [](Windows& w) -> ui::OverlayWindow& { return w.magnifierWindow(); }, QSizeF(402, 348),
            false },
    };
    const QPoint first(screenPixels.width() * 3 / 10 + 1, screenPixels.height() * 4 / 10 + 3);
    const QPoint pointer(screenPixels.width() * 4 / 10 + 3, screenPixels.height() * 7 / 10 + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overlay);
        input->moveTo(first);
        auto windows = std::make_shared<Windows>();
        CursorOverlayController controller(windows);
        c.configure(controller);
        controller.startMonitoring();
        if (c.click)
            input->click(pointer);
        else
            input->moveTo(pointer);
        ui::OverlayWindow& window = c.window(*windows);
        const QSize side(int(std::lround(c.points.width() * scale)),
            int(std::lround(c.points.height() * scale)));
        QRect shown;
        EXPECT_TRUE(waitUntil([&] {
            shown = desktop->placeOf(idOf(window));
            const QPointF centre = QRectF(shown).center();
            return window.testAttribute(Qt::WA_WState_Created)
                && std::abs(centre.x() - pointer.x()) <= 1
                && std::abs(centre.y() - pointer.y()) <= 1
                && std::abs(shown.width() - side.width()) <= 1
                && std::abs(shown.height() - side.height()) <= 1;
        })) << "the pointer at "
            << pointer.x() << "," << pointer.y() << " px, the window at " << rectText(shown)
            << ", wanted " << side.width() << " x " << side.height() << " px";
        controller.stopMonitoring();
    }
}

// A red square of 20 px under the pointer shows 60 px across in the magnifier, centred on the
// pointer: three of the screen's pixels a pixel, whatever the scale.
TEST_F(ScaledDesktopIntegrationTest, MagnifierShowsThreeScreenPixelsAPixel)
{
    platform::ShareableContentProvider::setOwnApplication(
        Constants::bundleIdentifier(), "quorvantelis");
    const QPoint pointer(screenPixels.width() / 2 + 1, screenPixels.height() / 2 + 1);
    const uint32_t red = solidSquare(QRect(pointer - QPoint(10, 10), QSize(20, 20)), 0xFF0000);
    auto windows = std::make_shared<ui::CursorOverlayWindowSet>();
    CursorOverlayController controller(windows);
    controller.setMagnifierEnabled(true);
    input->moveTo(pointer - QPoint(40, 40));
    controller.startMonitoring();
    input->moveTo(pointer);
    // The red run through the pointer, across and down, as the server shows it.
    auto redRun = [&](bool across) {
        const QRect line = across ? QRect(pointer.x() - 150, pointer.y(), 300, 1)
                                  : QRect(pointer.x(), pointer.y() - 150, 1, 300);
        const QImage shot = desktop->screenshot(line);
        int from = -1, to = -1;
        for (int k = 0; k < 300 && !shot.isNull(); ++k)
            if (shot.pixelColor(across ? k : 0, across ? 0 : k) == Qt::red) {
                from = from < 0 ? k : from;
                to = k;
            }
        return std::pair(from - 150, to - 150);
    };
    std::pair<int, int> across, down;
    EXPECT_TRUE(waitUntil([&] {
        across = redRun(true);
        down = redRun(false);
        return across.second - across.first + 1 >= 58 && down.second - down.first + 1 >= 58;
    }));
    for (const auto& [name, run] : { std::pair("across", across), std::pair("down", down) }) {
        SCOPED_TRACE(name);
        EXPECT_NEAR(run.second - run.first + 1, 60, 2)
            << "red from " << run.first << " to " << run.second << " px off the pointer";
        EXPECT_NEAR((run.first + run.second) / 2.0, 0, 3);
    }
    controller.stopMonitoring();
    xcb_destroy_window(desktop->connection(), red);
    desktop->sync();
}

// Beside a panel along the screen's bottom edge that reserves 52 px (a dock with a strut, which a
// window manager leaves out of its work area), the trimmer and Settings stand within the area
// that remains, as the server shows their frames.
TEST_F(ScaledDesktopIntegrationTest, WindowsOpenWithinTheAvailableArea)
{
    xcb_connection_t* c = desktop->connection();
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int reserved = 52;
    const uint32_t dock = xcb_generate_id(c);
    const uint32_t grey = 0x404040;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, dock, s->root, 0,
        static_cast<int16_t>(screenPixels.height() - reserved),
        static_cast<uint16_t>(screenPixels.width()), static_cast<uint16_t>(reserved), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL, &grey);
    const uint32_t type = desktop->atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, desktop->atom("_NET_WM_WINDOW_TYPE"),
        XCB_ATOM_ATOM, 32, 1, &type);
    const uint32_t strut[12]
        = { 0, 0, 0, uint32_t(reserved), 0, 0, 0, 0, 0, 0, 0, uint32_t(screenPixels.width() - 1) };
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, desktop->atom("_NET_WM_STRUT_PARTIAL"),
        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_map_window(c, dock);
    desktop->sync();
    if (desktop->windowManagerRuns()) {
        ASSERT_TRUE(waitUntil([&] {
            return availablePixels().height() == screenPixels.height() - reserved
                && std::abs(QGuiApplication::primaryScreen()->availableGeometry().height() * scale
                       - (screenPixels.height() - reserved))
                < scale;
        })) << "set-up: the work area leaves out the panel";
    }
    const QRect area = availablePixels();
    auto expectWithin = [&](QWidget& window, const char* name) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << name;
        QRect frame;
        EXPECT_TRUE(waitUntil([&] {
            frame = desktop->placeOf(desktop->topLevelOf(idOf(window)));
            const bool framed
                = !desktop->windowManagerRuns() || !desktop->undecorated(idOf(window));
            return framed && area.contains(frame);
        })) << name
            << " at " << rectText(frame) << " px, the available area " << rectText(area);
    };

    ui::SettingsWindow* settings = ui::SettingsWindow::present();
    expectWithin(*settings, "Settings");
    settings->close();

    const auto movie = home / "rec.mov";
    ASSERT_TRUE(test::makeMovie(movie, "testsrc2=size=320x180:rate=30", 1));
    auto& trimmers = ui::VideoTrimmerManager::shared();
    trimmers.openTrimmer(movie);
    ui::VideoTrimmerView* trimmer = trimmers.trimmer(movie);
    ASSERT_TRUE(trimmer);
    expectWithin(*trimmer, "the trimmer");
    trimmers.discardAllTrimmers();
    xcb_destroy_window(c, dock);
    desktop->sync();
}

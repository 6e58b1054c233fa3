// The pickers on the X server: real windows listed and grabbed, tiles and the area overlay
// driven through XTest as a person would.
#include "ui/pickers/AreaSelectorWindows.h"
#include "ui/pickers/WindowSelectorView.h"
#include "ui/pickers/WindowThumbnailTile.h"

#include "PickerFakes.h"
#include "PrivateXServer.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "X11TestWindows.h"
#include "XTestInput.h"
#include "platform/desktop/SettingsStore.h"
#include "services/AreaSelectionStorage.h"

#include "ui/pickers/ScreenSelectorViewModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv::platform {
// Lies in the namespace of Rect because GoogleTest finds it there by argument-dependent lookup; a
// failed comparison then prints x, y, width and height.
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
} // namespace qv::platform

namespace {

using qv::AreaSelectionStorage;
using qv::platform::Rect;
using qv::test::X11TestWindows;
using qv::ui::WindowSelectorView;
using qv::ui::WindowThumbnailTile;

class PickersIntegrationTest : public testing::Test {
protected:
    // Runs before each test. A skip here returns before the environment is touched, and the test
    // body does not run. The settings go into the temporary home, and the stored area is cleared
    // so that an area drawn by one test does not become the starting area of the next.
    void SetUp() override
    {
        if (!qv::test::haveX11())
            GTEST_SKIP() << "no X server";
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        qv::platform::SettingsStore::resetShared(home / "settings");
        AreaSelectionStorage::shared().setSelectedArea(std::nullopt);
    }
    qv::test::TempDir home;
    qv::test::PickerFakes fakes;
};

TEST_F(PickersIntegrationTest, TilesShowTheirWindowsAndRecordTakesThemInTheOrderClicked)
{
    X11TestWindows x;
    X11TestWindows::Options other;
    other.pid = 0; // another application's windows, not ours
    other.title = "A";
    const uint32_t a = x.create(1300, 120, 300, 200, 0xff0000, other);
    other.title = "B";
    const uint32_t b = x.create(1300, 400, 300, 200, 0x00ff00, other);
    other.title = "C";
    const uint32_t c = x.create(1300, 700, 300, 200, 0x0000ff, other);
    other.title = "Over A";
    // Created after A, so it lies above it, and spans x 1300 to 1449 of A's 1300 to 1599.
    x.create(1300, 120, 150, 200, 0x00ffff, other); // covers A's left half

    WindowSelectorView view(fakes.services());
    view.setGeometry(40, 40, 760, 620);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Searches the current tiles on each call, because a rebuilt grid replaces the tile objects.
    // Its result should not be kept across anything that handles events.
    auto tileOf = [&](uint32_t id) -> WindowThumbnailTile* {
        for (auto* tile : view.tiles())
            if (tile->thumbnail()->window.windowID == id)
                return tile;
        return nullptr;
    };
    ASSERT_TRUE(qv::test::waitUntil(
        [&] { return tileOf(a) && tileOf(b) && tileOf(c) && view.selectedDisplay(); },
        std::chrono::seconds(20)));

    const struct {
        uint32_t id;
        QRgb rgb;
    } expected[] = { { a, qRgb(255, 0, 0) }, { b, qRgb(0, 255, 0) }, { c, qRgb(0, 0, 255) } };
    for (const auto& e : expected) {
        const QImage& image = tileOf(e.id)->thumbnail()->image;
        EXPECT_EQ(image.size(), QSize(150, 100)); // half of 300 by 200
        // The centre (75, 50) of the picture corresponds to column 150 of the window, just right
        // of the part of A that is covered. The second point, at x 30, corresponds to column 60,
        // which lies under the cover. The mask drops the alpha byte, so only the colour is
        // compared.
        EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2) & 0xffffff, e.rgb & 0xffffff);
        // The window alone, also where another window covers it.
        EXPECT_EQ(image.pixel(image.width() / 5, image.height() / 2) & 0xffffff, e.rgb & 0xffffff)
            << "window " << e.id << " shows what covers it";
    }
    view.grab().save(
        QString::fromStdString(qv::test::outputFile("window-selector.png").string())); // to look at

    // The grid is built again whenever a thumbnail comes, and other test programs' windows on
    // this server bring theirs late: a tile just built is neither shown nor laid out yet, may lie
    // below the fold, and one clicked can be replaced before the click reaches it. So click only
    // once the tile is what the pointer is over, and click its successor if the click was lost
    // with the tile it was sent to.
    qv::test::XTestInput input(x.connection(), x.root());
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // Asks both sides: Qt whether the tile or a child of it lies at the point, and the server
    // whether this view is the window under the pointer. Qt alone knows nothing of another
    // program's window lying on top.
    auto hits = [&](WindowThumbnailTile* tile, QPoint at) {
        QWidget* hit = QApplication::widgetAt(at);
        return hit && (hit == tile || tile->isAncestorOf(hit))
            && x.windowUnderPointer() == static_cast<uint32_t>(view.winId());
    };
    // This order differs from the order of creation, so a recording that merely followed the
    // window list would fail the checks below.
    for (uint32_t id : { c, a, b }) {
        // Becomes null when the clicked tile is destroyed, which lets the loop click the
        // successor. While that tile lives the loop only waits, so no tile object is clicked
        // twice.
        QPointer<WindowThumbnailTile> clicked;
        ASSERT_TRUE(qv::test::waitUntil(
            [&] {
                WindowThumbnailTile* tile = tileOf(id);
                if (tile && tile->isSelected())
                    return true;
                if (clicked || !tile || !tile->isVisible())
                    return false;
                view.raise();
                tile->window()->activateWindow();
                scroll->ensureWidgetVisible(tile, 0, 0);
                const QPoint at = tile->mapToGlobal(tile->rect().center());
                input.moveTo(at);
                // The tile is looked up again first, so if it was replaced in the meantime its old
                // pointer is only compared and hits() does not use it.
                if (tileOf(id) != tile || !hits(tile, at))
                    return false;
                clicked = tile;
                input.click(at);
                // The click still has to travel through the server, so a later round sees the
                // selection.
                return false;
            },
            std::chrono::seconds(20)))
            << "tile of window " << id << " never selected";
    }
    auto* record = view.findChild<QAbstractButton*>(QStringLiteral("recordButton"));
    input.click(record->mapToGlobal(record->rect().center()));
    ASSERT_TRUE(qv::test::waitUntil([&] { return fakes.log->contains("startRecording"); }));
    // Filled by prepareRecording, so reading it relies on the picker having prepared before the
    // start that was just awaited.
    const auto* windows = fakes.coordinator->preparedMode->as<qv::RecordingMode::Windows>();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->windows.size(), 3u);
    EXPECT_EQ(windows->windows[0].windowID, c);
    EXPECT_EQ(windows->windows[1].windowID, a);
    EXPECT_EQ(windows->windows[2].windowID, b);
    EXPECT_FALSE(view.isVisible());
}

TEST_F(PickersIntegrationTest, AreaDrawnResizedAndMovedStaysOnTheDisplayAndEscapeClosesBoth)
{
    X11TestWindows x;
    qv::test::XTestInput input(x.connection(), x.root());
    const qv::platform::ShareableDisplay display { 9101, "screen", Rect(0, 0, 1920, 1080) };
    auto opened = qv::ui::AreaSelectorWindows::open(fakes.services(), display);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.overlay));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.panel));
    EXPECT_EQ(opened.overlay->windowTitle(), QStringLiteral("Area Selector"));
    EXPECT_EQ(opened.panel->windowTitle(), QStringLiteral("Area Control Panel"));
    // Where the server has the panel: centred on the 1920-wide display, 80 above its bottom.
    auto* placed = xcb_translate_coordinates_reply(x.connection(),
        xcb_translate_coordinates(x.connection(), uint32_t(opened.panel->winId()), x.root(), 0, 0),
        nullptr);
    ASSERT_TRUE(placed);
    // The panel measures 420 by 52: (1920 - 420) / 2 gives x 750, and its top lies at 1080 - 80 -
    // 52 = 948.
    EXPECT_EQ(QPoint(placed->dst_x, placed->dst_y), QPoint(750, 1080 - 80 - 52));
    // An xcb reply is allocated with malloc and belongs to the caller.
    std::free(placed);
    // With no area stored, the overlay begins with 600 by 450 in the middle: (1920 - 600) / 2 =
    // 660 and (1080 - 450) / 2 = 315.
    EXPECT_EQ(AreaSelectionStorage::shared().selectedArea(), Rect(660, 315, 600, 450));
    // Reads a missing selection as a default Rect, so a wait on it goes on instead of failing on
    // an empty optional.
    auto stored = [] { return AreaSelectionStorage::shared().selectedArea().value_or(Rect()); };

    // The pointer positions count y down from the top of the screen, while expected counts y up
    // from the bottom. The drawn area ends at pointer y 500, so its stored y is 1080 - 500 = 580.
    struct Step {
        const char* what;
        QPoint from;
        std::initializer_list<QPoint> through;
        Rect expected;
    };
    // Each step starts from the result of the one before, so their order matters. The right handle
    // sits at x 500, halfway between y 200 and 500. The third step pulls by -300 from x 100 and
    // stops at 0. The last pulls by -400 from a top edge at 200 and stops there at 0, which makes
    // the stored y 1080 - 300 = 780.
    const Step steps[] = {
        { "drawn", { 100, 200 }, { { 300, 350 }, { 500, 500 } }, Rect(100, 580, 400, 300) },
        { "right handle", { 500, 350 }, { { 550, 350 }, { 600, 350 } }, Rect(100, 580, 500, 300) },
        { "moved past the left edge", { 300, 400 }, { { 100, 400 }, { 0, 400 } },
            Rect(0, 580, 500, 300) },
        { "moved past the top edge", { 300, 400 }, { { 300, 200 }, { 300, 0 } },
            Rect(0, 780, 500, 300) },
    };
    for (const auto& step : steps) {
        // The panel is raised second so that it ends up above the overlay.
        opened.overlay->raise();
        opened.panel->raise();
        input.drag(step.from, step.through);
        EXPECT_TRUE(qv::test::waitUntil([&] { return stored() == step.expected; })) << step.what;
        // Repeats the comparison after the wait so that a failure prints both rectangles.
        EXPECT_EQ(stored(), step.expected) << step.what;
    }
    opened.overlay->grab().save(
        QString::fromStdString(qv::test::outputFile("area-overlay.png").string()));
    opened.panel->grab().save(
        QString::fromStdString(qv::test::outputFile("area-control-panel.png").string()));
    EXPECT_EQ(opened.panel->sizeText(), QStringLiteral("500 × 300"));

    input.key(9); // Escape, without a click on the panel first
    EXPECT_TRUE(qv::test::waitUntil([&] { return !opened.overlay && !opened.panel; }));
}

TEST_F(PickersIntegrationTest, TwoMonitorsGiveTwoDisplayPictures)
{
    // A server of its own, because the monitor layout set below would otherwise change the screen
    // the other tests run on.
    qv::test::PrivateXServer server;
    ASSERT_FALSE(server.name().empty());
    // The right half takes over the screen's output, so the server lists exactly two.
    ASSERT_EQ(qv::test::runProgram({ "xrandr", "-d", server.name(), "--setmonitor", "Left",
                                       "960/254x1080/286+0+0", "none" })
                  .exitCode,
        0);
    ASSERT_EQ(qv::test::runProgram({ "xrandr", "-d", server.name(), "--setmonitor", "Right",
                                       "960/254x1080/286+960+0", "screen" })
                  .exitCode,
        0);
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    const std::string ownDisplay = std::getenv("DISPLAY");
    setenv("DISPLAY", server.name().c_str(), 1); // the model's X connections go to our server
    std::vector<qv::ui::ScreenThumbnail> thumbnails;
    {
        qv::ui::ScreenSelectorViewModel model;
        model.refreshScreens();
        // The result is not asserted here: a failed ASSERT would leave the test with DISPLAY still
        // naming the private server. The size is checked once DISPLAY is back.
        qv::test::waitUntil(
            [&] { return model.screenThumbnails().size() == 2; }, std::chrono::seconds(20));
        // Copied out so that the model can be destroyed at the end of this scope, while DISPLAY
        // still names the private server.
        thumbnails = model.screenThumbnails();
    }
    setenv("DISPLAY", ownDisplay.c_str(), 1);
    ASSERT_EQ(thumbnails.size(), 2u);
    std::vector<std::string> names { thumbnails[0].screenName, thumbnails[1].screenName };
    // Sorted because the test does not depend on the order in which the monitors are listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "Left", "Right" }));
    for (const auto& thumbnail : thumbnails)
        EXPECT_EQ(thumbnail.image.size(), QSize(960, 1080));
}

} // namespace

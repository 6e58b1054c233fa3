// The application, as its program runs it, records from its bar on each X server CTest runs this
// against (the usual Xvfb, one without MIT-SHM, as over SSH, and one under openbox, a window
// manager): the display from Record, and a window chosen in the window picker, each stopped from
// the floating panel's Stop. The buttons are clicked through the server, where they must lie on
// top; the bar and the picker stand borderless where they belong, the picker with the keyboard.
// Another application's window changes colour during each recording, and both movies decode
// with the old colour first and the new one last; a window beside it shows in the display's
// movie only.
#include "recording/RecordingCoordinator.h"
#include "ui/pickers/WindowSelectorView.h"
#include "ui/pickers/WindowThumbnailTile.h"
#include "ui/shell/QuorvantelisApp.h"

#include "AppTestSettings.h"
#include "AppTestWindows.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "X11TestWindows.h"
#include "platform/desktop/SettingsStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

using namespace qv;
using qv::test::waitUntil;

constexpr uint32_t kRed = 0xff0000, kBlue = 0x0000ff, kGreen = 0x00ff00;

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 40 && std::abs(a.green() - b.green()) <= 40
        && std::abs(a.blue() - b.blue()) <= 40;
}

// The colour at one point of every picture of a movie, decoded in showing order.
std::vector<QColor> coloursAt(const std::filesystem::path& movie, int x, int y)
{
    const auto out = test::runProgram({ "ffmpeg", "-v", "error", "-i", movie.string(), "-map",
        "0:v:0", "-fps_mode", "passthrough", "-vf",
        "crop=w=2:h=2:x=" + std::to_string(x) + ":y=" + std::to_string(y) + ",scale=1:1", "-f",
        "rawvideo", "-pix_fmt", "rgb24", "-" });
    std::vector<QColor> colours;
    for (size_t i = 0; i + 2 < out.output.size(); i += 3)
        colours.emplace_back(
            uchar(out.output[i]), uchar(out.output[i + 1]), uchar(out.output[i + 2]));
    return colours;
}

QAbstractButton* visibleButton(const char* name)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            for (auto* button : top->findChildren<QAbstractButton*>(QString::fromLatin1(name)))
                if (button->isVisible())
                    return button;
    return nullptr;
}

ui::WindowSelectorView* visibleWindowPicker()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* picker = qobject_cast<ui::WindowSelectorView*>(top);
            picker && picker->isVisible())
            return picker;
    return nullptr;
}

class RecordingFromTheBarIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveX11() || QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs the X server";
        platform::SettingsStore::resetShared(dir / "settings");
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        test::useAppTestRecordingSettings(out);
    }
    void TearDown() override { platform::SettingsStore::resetShared(); }

    // Starts a recording with `start`, turns the window blue once pictures of it are written
    // and stops once more are, from the floating panel; returns the new movie.
    std::filesystem::path record(
        RecordingCoordinator& coordinator, uint32_t window, const std::function<void()>& start)
    {
        const auto before = test::moviesIn(out);
        paint(window, kRed);
        start();
        EXPECT_TRUE(waitUntil(
            [&] { return coordinator.recordingState().isRecording(); }, std::chrono::seconds(30)));
        const auto written = [&] { return coordinator.frameStatistics().written; };
        EXPECT_TRUE(waitUntil([&] { return written() >= 15; }, std::chrono::seconds(30)));
        paint(window, kBlue);
        const auto changedAt = written();
        EXPECT_TRUE(
            waitUntil([&] { return written() >= changedAt + 15; }, std::chrono::seconds(30)));
        QAbstractButton* stop = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (stop = visibleButton("stopButton")) != nullptr; }));
        if (stop) {
            EXPECT_TRUE(waitUntil([&] { return click(*stop); })) << "the panel's Stop is on top";
        }
        EXPECT_TRUE(waitUntil(
            [&] { return coordinator.recordingState().kind() == RecordingState::Kind::idle; },
            std::chrono::seconds(60)));
        for (const auto& movie : test::moviesIn(out))
            if (std::find(before.begin(), before.end(), movie) == before.end())
                return movie;
        return {};
    }

    // Clicks a button through the server if its window is on top where it lies.
    bool click(const QAbstractButton& button)
    {
        return test::clickOnTop(x, static_cast<uint32_t>(button.window()->winId()),
            button.mapToGlobal(button.rect().center()));
    }
    // Whether a borderless window stands undecorated with `shape` (its panel, in the window)
    // centred on `screen`, within a point.
    void expectCentredAndBorderless(const QWidget& window, const QRect& shape, const QRect& screen)
    {
        const auto id = static_cast<uint32_t>(window.winId());
        EXPECT_TRUE(waitUntil([&] { return test::undecorated(x, id); }))
            << window.windowTitle().toStdString() << " has a frame around it";
        const QRect place = test::placeOf(x, id);
        const QPoint off
            = QRect(place.topLeft() + shape.topLeft(), shape.size()).center() - screen.center();
        EXPECT_LE(off.manhattanLength(), 2) << window.windowTitle().toStdString()
                                            << " off the centre by " << off.x() << "," << off.y();
    }

    void paint(uint32_t window, uint32_t rgb)
    {
        xcb_change_window_attributes(x.connection(), window, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(x.connection(), 0, window, 0, 0, 0, 0);
        x.sync();
    }

    test::TempDir dir;
    std::filesystem::path out = dir / "out";
    test::X11TestWindows x;
};

} // namespace

TEST_F(RecordingFromTheBarIntegrationTest, RecordsTheDisplayAndAChosenWindowAsTheyChange)
{
    // Another application's window: the recorder leaves its own process's windows out.
    test::X11TestWindows::Options other;
    other.pid = 0;
    other.title = "Changing window";
    const uint32_t window = x.create(200, 600, 320, 240, kRed, other);
    other.title = "Window beside it";
    x.create(600, 600, 100, 100, kGreen, other);
    const QPoint inWindow(200 + 160, 600 + 120), beside(650, 650);

    ui::QuorvantelisApp app;
    ASSERT_TRUE(app.launch({}));
    auto& coordinator = app.recordingCoordinator();
    auto* bar = app.mainWindow();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    expectCentredAndBorderless(*bar, bar->rect(), screen);

    // The display, from Record on the bar.
    const auto display = record(coordinator, window, [&] {
        EXPECT_TRUE(waitUntil([&] {
            return click(*bar->findChild<QAbstractButton*>(QStringLiteral("recordButton")));
        })) << "the bar's Record is on top";
    });
    ASSERT_FALSE(display.empty());
    auto colours = coloursAt(display, inWindow.x(), inWindow.y());
    ASSERT_GE(colours.size(), 30u);
    EXPECT_TRUE(near(colours.front(), Qt::red)) << colours.front().name().toStdString();
    EXPECT_TRUE(near(colours.back(), Qt::blue)) << colours.back().name().toStdString();
    colours = coloursAt(display, beside.x(), beside.y());
    EXPECT_TRUE(near(colours.back(), Qt::green)) << colours.back().name().toStdString();

    // The window, from Window on the bar brought back as a second launch brings it: its tile in
    // the picker, then the picker's Record.
    app.reopen();
    ASSERT_TRUE(waitUntil([&] { return app.mainWindow() && app.mainWindow()->isVisible(); }));
    bar = app.mainWindow();
    const auto chosen = record(coordinator, window, [&] {
        ASSERT_TRUE(waitUntil([&] {
            return click(*bar->findChild<QAbstractButton*>(QStringLiteral("windowModeButton")));
        })) << "the bar's Window is on top";
        ui::WindowSelectorView* picker = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (picker = visibleWindowPicker()) != nullptr; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        expectCentredAndBorderless(
            *picker, picker->panelRect(), QGuiApplication::primaryScreen()->availableGeometry());
        EXPECT_TRUE(waitUntil([&] {
            return test::focusedWindow(x) == static_cast<uint32_t>(picker->winId());
        })) << "the picker has the keyboard";
        // Tiles are built again as thumbnails come: click the window's tile until one is chosen.
        ASSERT_TRUE(waitUntil(
            [&] {
                for (auto* tile : picker->tiles())
                    if (tile->thumbnail()->window.windowID == window) {
                        if (!tile->isSelected() && tile->isVisible())
                            QTest::mouseClick(tile, Qt::LeftButton);
                        return tile->isSelected();
                    }
                return false;
            },
            std::chrono::seconds(20)));
        EXPECT_TRUE(waitUntil([&] {
            return click(*picker->findChild<QAbstractButton*>(QStringLiteral("recordButton")));
        })) << "the picker's Record is on top";
    });
    ASSERT_FALSE(chosen.empty());
    // On the desktop picture at the display's size, as the wallpaper background records it.
    colours = coloursAt(chosen, inWindow.x(), inWindow.y());
    ASSERT_GE(colours.size(), 30u);
    EXPECT_TRUE(near(colours.front(), Qt::red)) << colours.front().name().toStdString();
    EXPECT_TRUE(near(colours.back(), Qt::blue)) << colours.back().name().toStdString();
    colours = coloursAt(chosen, beside.x(), beside.y());
    EXPECT_FALSE(near(colours.back(), Qt::green)) << "a window not chosen";
}

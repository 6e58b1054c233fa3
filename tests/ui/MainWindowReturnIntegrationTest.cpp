// The application's bar on the X server (a QuorvantelisApp in this process), without a window
// manager and (as ui.MainWindowReturnIntegrationTest.openbox) under openbox. Where no system
// tray exists, the bar is the only way back in: it comes back after the window picker or the
// area selection closes, and after every end of a recording (a cancelled start, a start that
// fails, a stop, a stop that fails), after the alert that tells of a failure, each time in
// Display, so that its Record records the display. With a tray on the desktop nothing comes
// back.
#include "recording/RecordingCoordinator.h"
#include "ui/panel/FloatingRecordingPanelView.h"
#include "ui/panel/PanelCircleButton.h"
#include "ui/pickers/AreaSelectorView.h"
#include "ui/pickers/WindowSelectorView.h"
#include "ui/shell/ModeButton.h"
#include "ui/shell/ModeSelectionView.h"
#include "ui/shell/QuorvantelisApp.h"

#include "AlertOnScreen.h"
#include "AppTestSettings.h"
#include "FakeSystemTray.h"
#include "MovieFinishFailure.h"
#include "RecorderDesktopTest.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "X11TestWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace qv;
using qv::test::waitUntil;
using Mode = ui::ModeSelectionView::RecordingMode;
using Kind = RecordingState::Kind;

constexpr uint8_t kEscape = 9;

class MainWindowReturnIntegrationTest : public test::RecorderDesktopTest {
protected:
    void SetUp() override
    {
        RecorderDesktopTest::SetUp();
        if (IsSkipped())
            return;
        ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        test::useAppTestRecordingSettings(home / "out");
    }

    // Launches the application with its bar on screen.
    void launch()
    {
        ASSERT_TRUE(app.launch({}));
        ASSERT_TRUE(app.mainWindow());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    }
    ui::ModeSelectionView& bar() const
    {
        return *app.mainWindow()->findChild<ui::ModeSelectionView*>();
    }
    // Whether the bar is on the server's screen.
    bool barShown() const
    {
        return app.mainWindow() && app.mainWindow()->isVisible()
            && desktop->isViewable(static_cast<uint32_t>(app.mainWindow()->winId()));
    }
    // The bar has gone; it comes back on screen, in Display.
    void expectBarBack(const char* after)
    {
        EXPECT_TRUE(waitUntil([&] { return barShown(); }, std::chrono::seconds(60)))
            << "no bar after " << after;
        if (!app.mainWindow())
            return;
        for (Mode mode : ui::ModeSelectionView::allModes)
            EXPECT_EQ(bar().modeButton(mode)->isSelected(), mode == Mode::screen)
                << after << ": " << ui::ModeSelectionView::label(mode).toStdString();
        EXPECT_EQ(bar().selectedMode(), Mode::screen) << after;
    }
    void clickOn(const QWidget& control)
    {
        input->click(control.mapToGlobal(control.rect().center()));
    }
    void clickMode(Mode mode)
    {
        ASSERT_TRUE(barShown());
        clickOn(*bar().modeButton(mode));
        ASSERT_TRUE(waitUntil([&] { return !barShown(); })) << "the bar goes for its selector";
    }
    template <class Window> Window* visible() const
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<Window*>(top); window && window->isVisible())
                return window;
        return nullptr;
    }
    ui::FloatingRecordingPanelView* panel() const
    {
        return visible<ui::FloatingRecordingPanelView>();
    }
    void clickRecord()
    {
        ASSERT_TRUE(barShown());
        clickOn(*bar().findChild<QAbstractButton*>(QStringLiteral("recordButton")));
    }
    // Record on the bar: the panel takes over and the bar goes.
    void record()
    {
        ASSERT_NO_FATAL_FAILURE(clickRecord());
        ASSERT_TRUE(waitUntil([&] { return panel() != nullptr; }, std::chrono::seconds(30)))
            << "Record on the bar shows the panel: it records the display";
        EXPECT_FALSE(visible<ui::WindowSelectorView>()) << "Record opened the window picker";
        EXPECT_FALSE(visible<ui::AreaSelectorView>()) << "Record opened the area selection";
    }
    // Cancel on the panel once the countdown runs (the preparation has ended: the application
    // may go right after).
    void cancelDuringTheCountdown()
    {
        ASSERT_TRUE(waitUntil(
            [&] { return app.recordingCoordinator().recordingState().kind() == Kind::ready; },
            std::chrono::seconds(30)));
        ASSERT_NO_FATAL_FAILURE(clickStopOnThePanel());
    }
    void clickStopOnThePanel()
    {
        ui::FloatingRecordingPanelView* shown = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (shown = panel()) != nullptr; }));
        clickOn(*shown->stopButton());
    }

    void TearDown() override
    {
        running.reset();
        RecorderDesktopTest::TearDown();
    }

    std::optional<ui::QuorvantelisApp> running;
    ui::QuorvantelisApp& app = running.emplace();
};

} // namespace

TEST_F(MainWindowReturnIntegrationTest, WithoutATrayTheBarComesBackInDisplayAtEveryEnd)
{
    test::X11TestWindows x;
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "a tray runs on this server";
    auto& settings = platform::SettingsStore::shared();
    ASSERT_NO_FATAL_FAILURE(launch());
    auto& coordinator = app.recordingCoordinator();

    // The window picker, closed by its close control.
    ASSERT_NO_FATAL_FAILURE(clickMode(Mode::window));
    ui::WindowSelectorView* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = visible<ui::WindowSelectorView>()) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    clickOn(*picker->findChild<QAbstractButton*>(QStringLiteral("closeButton")));
    expectBarBack("the window picker closed");

    // The area selection, ended by Escape.
    ASSERT_NO_FATAL_FAILURE(clickMode(Mode::area));
    ui::AreaSelectorView* area = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (area = visible<ui::AreaSelectorView>()) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area));
    ASSERT_TRUE(
        waitUntil([&] { return desktop->focus() == static_cast<uint32_t>(area->winId()); }));
    input->key(kEscape);
    expectBarBack("the area selection closed");

    // A start cancelled during its countdown. Each recording writes into a folder of its own:
    // two movies begun within a second would have one name.
    test::useAppTestRecordingSettings(home / "out-cancelled");
    settings.setValue(QStringLiteral("countdown"), 3);
    ASSERT_NO_FATAL_FAILURE(record());
    ASSERT_NO_FATAL_FAILURE(cancelDuringTheCountdown());
    expectBarBack("a cancelled start");
    settings.setValue(QStringLiteral("countdown"), 0);

    // A start that fails: the output folder lies inside a file.
    std::ofstream(home / "not-a-folder") << "x";
    settings.setValue(QStringLiteral("outputDirectory"),
        QString::fromStdString((home / "not-a-folder" / "out").string()));
    {
        test::AlertOnScreen answer;
        answer.answerNextAlert();
        ASSERT_NO_FATAL_FAILURE(clickRecord());
        ASSERT_TRUE(waitUntil([&] { return answer.answered; }, std::chrono::seconds(30)));
        EXPECT_EQ(answer.title, "Recording Error");
        EXPECT_TRUE(answer.onTop) << "the alert lies on top, with the keyboard";
    }
    expectBarBack("a start that failed");

    // A recording stopped on the panel, then one whose stop fails (its disk fills).
    for (bool fails : { false, true }) {
        SCOPED_TRACE(fails ? "a stop that fails" : "a stop");
        test::useAppTestRecordingSettings(home / (fails ? "out-failing" : "out"));
        std::optional<test::MovieFinishFailure> fullDisk;
        if (fails)
            fullDisk.emplace(coordinator);
        test::AlertOnScreen answer;
        if (fails)
            answer.answerNextAlert();
        ASSERT_NO_FATAL_FAILURE(record());
        ASSERT_TRUE(waitUntil(
            [&] { return coordinator.recordingState().isRecording(); }, std::chrono::seconds(30)));
        const auto written = coordinator.frameStatistics().written;
        ASSERT_TRUE(waitUntil([&] { return coordinator.frameStatistics().written >= written + 5; },
            std::chrono::seconds(30)));
        ASSERT_NO_FATAL_FAILURE(clickStopOnThePanel());
        if (fails) {
            ASSERT_TRUE(waitUntil([&] { return answer.answered; }, std::chrono::seconds(60)));
            EXPECT_EQ(answer.title, "Error Stopping Recording");
            EXPECT_TRUE(answer.onTop) << "the alert lies on top, with the keyboard";
            EXPECT_TRUE(fullDisk->applied());
        }
        expectBarBack(fails ? "a stop that failed" : "a stop");
        ASSERT_TRUE(waitUntil([&] { return coordinator.recordingState().kind() == Kind::idle; },
            std::chrono::seconds(60)));
    }
}

// With a tray the application keeps to its reopen rule: a selector closed or a start cancelled
// brings nothing back (a second launch does).
TEST_F(MainWindowReturnIntegrationTest, WithATrayNothingComesBack)
{
    test::X11TestWindows x;
    test::FakeSystemTray tray(x);
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    ASSERT_NO_FATAL_FAILURE(launch());

    ASSERT_NO_FATAL_FAILURE(clickMode(Mode::window));
    QPointer<ui::WindowSelectorView> picker;
    ASSERT_TRUE(waitUntil([&] { return (picker = visible<ui::WindowSelectorView>()) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    clickOn(*picker->findChild<QAbstractButton*>(QStringLiteral("closeButton")));
    // The bar would come back on the turn after the picker went.
    ASSERT_TRUE(waitUntil([&] { return !picker; }));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(barShown()) << "the bar came back with a tray on the desktop";

    app.reopen();
    ASSERT_TRUE(waitUntil([&] { return barShown(); })) << "a second launch brings it back";
    platform::SettingsStore::shared().setValue(QStringLiteral("countdown"), 3);
    ASSERT_NO_FATAL_FAILURE(record());
    ASSERT_NO_FATAL_FAILURE(cancelDuringTheCountdown());
    ASSERT_TRUE(waitUntil([&] { return !panel(); }));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(barShown()) << "the bar came back after a cancelled start, with a tray";
}

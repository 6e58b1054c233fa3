// The application's bar on the X server (a QuorvantelisApp in this process), without a window
// manager and (as ui.MainWindowReturnIntegrationTest.openbox) under openbox. Unless an icon of
// ours sits in a system tray (only while a recording runs), the bar is the only way back in: it
// comes back after the window picker or the area selection closes, and after every end of a
// recording (a cancelled start, a start that fails, a stop, a stop that fails), only once the
// alert that tells of a failure is answered, each time in Display, so that its Record records
// the display; with a tray host on the desktop (trayer) too, whether "Show on System Tray" is on
// or off, and a second launch brings it back while our icon sits in the tray. Back where the
// panel was, it takes none of a double-click on the panel's Stop; back while the trimmer that
// the end opened is up, it lies behind it and leaves it the keyboard; back while Settings lies
// behind another program, it comes above both and leaves Settings there.
#include "recording/RecordingCoordinator.h"
#include "ui/panel/FloatingRecordingPanelView.h"
#include "ui/panel/PanelCircleButton.h"
#include "ui/pickers/AreaSelectorView.h"
#include "ui/pickers/WindowSelectorView.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/shell/ModeButton.h"
#include "ui/shell/ModeSelectionView.h"
#include "ui/shell/QuorvantelisApp.h"

#include "AlertOnScreen.h"
#include "AppTestSettings.h"
#include "MovieFinishFailure.h"
#include "RecorderDesktopTest.h"
#include "TestSupport.h"
#include "TrayerTray.h"
#include "UseX11BeforeMain.h"
#include "X11TestWindows.h"
#include "ui/trimmer/VideoTrimmerManager.h"
#include "ui/trimmer/VideoTrimmerView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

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
    // Records the display until frames are written; the panel's Stop is where `stop` says.
    void recordUntilFramesAreWritten(QPoint* stop = nullptr)
    {
        auto& coordinator = app.recordingCoordinator();
        ASSERT_NO_FATAL_FAILURE(record());
        ASSERT_TRUE(waitUntil(
            [&] { return coordinator.recordingState().isRecording(); }, std::chrono::seconds(30)));
        const auto written = coordinator.frameStatistics().written;
        ASSERT_TRUE(waitUntil([&] { return coordinator.frameStatistics().written >= written + 5; },
            std::chrono::seconds(30)));
        if (stop) {
            const QWidget& button = *panel()->stopButton();
            *stop = button.mapToGlobal(button.rect().center());
        }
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
        ASSERT_NO_FATAL_FAILURE(recordUntilFramesAreWritten());
        // Looked at while the stop runs, the alert's modal loop included.
        bool barBeforeTheAnswer = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!answer.answered && barShown())
                barBeforeTheAnswer = true;
        });
        watch.start(5);
        ASSERT_NO_FATAL_FAILURE(clickStopOnThePanel());
        if (fails) {
            ASSERT_TRUE(waitUntil([&] { return answer.answered; }, std::chrono::seconds(60)));
            EXPECT_EQ(answer.title, "Error Stopping Recording");
            EXPECT_TRUE(answer.onTop) << "the alert lies on top, with the keyboard";
            EXPECT_TRUE(fullDisk->applied());
            EXPECT_FALSE(barBeforeTheAnswer) << "the bar came back before the alert was answered";
        }
        expectBarBack(fails ? "a stop that failed" : "a stop");
        ASSERT_TRUE(waitUntil([&] { return coordinator.recordingState().kind() == Kind::idle; },
            std::chrono::seconds(60)));
    }
}

// A tray host on the desktop is not a tray for us: our icon is there only while a recording runs,
// so after a selector closes or a recording ends the bar comes back, "Show on System Tray" on
// or off; and a second launch while our icon sits in the tray brings the bar back.
TEST_F(MainWindowReturnIntegrationTest, WithATrayHostTheBarComesBackOnceOurIconHasGone)
{
    test::TrayerTray tray;
    ASSERT_TRUE(tray.ready()) << "trayer took no tray selection";
    auto& settings = platform::SettingsStore::shared();
    ASSERT_NO_FATAL_FAILURE(launch());
    for (bool showOnTray : { false, true }) {
        SCOPED_TRACE(showOnTray ? "Show on System Tray on" : "Show on System Tray off");
        settings.setValue(QStringLiteral("showInMenuBar"), showOnTray);

        ASSERT_NO_FATAL_FAILURE(clickMode(Mode::window));
        QPointer<ui::WindowSelectorView> picker;
        ASSERT_TRUE(
            waitUntil([&] { return (picker = visible<ui::WindowSelectorView>()) != nullptr; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        clickOn(*picker->findChild<QAbstractButton*>(QStringLiteral("closeButton")));
        expectBarBack("the window picker closed");

        test::useAppTestRecordingSettings(home / (showOnTray ? "out-on" : "out-off"));
        settings.setValue(QStringLiteral("showInMenuBar"), showOnTray);
        ASSERT_NO_FATAL_FAILURE(recordUntilFramesAreWritten());
        EXPECT_TRUE(waitUntil([&] { return test::TrayerTray::iconDocked(*desktop); }))
            << "the recording's icon sits in the tray";
        if (showOnTray) {
            // The icon in the tray is no window of ours to go back to.
            app.reopen();
            EXPECT_TRUE(waitUntil([&] { return barShown(); }))
                << "a second launch during the recording brought no bar";
        }
        ASSERT_NO_FATAL_FAILURE(clickStopOnThePanel());
        expectBarBack("a stop");
        EXPECT_TRUE(waitUntil([&] { return !test::TrayerTray::iconDocked(*desktop); }))
            << "the icon stayed in the tray";
        ASSERT_TRUE(waitUntil(
            [&] { return app.recordingCoordinator().recordingState().kind() == Kind::idle; },
            std::chrono::seconds(60)));
    }
}

// The bar comes back where the panel was: the second click of a double-click on Stop finds a
// control of the bar there, and does nothing. The double-click interval is made long, so that
// a loaded machine's slow stop still counts as a double-click; the next click, on the
// microphone switch elsewhere, made once the bar has had the one before it, acts.
TEST_F(MainWindowReturnIntegrationTest, TheBarTakesNoneOfADoubleClickOnThePanelsStop)
{
    test::X11TestWindows x;
    const int interval = QApplication::doubleClickInterval();
    struct Restore {
        int interval;
        ~Restore() { QApplication::setDoubleClickInterval(interval); }
    } restore { interval };
    QApplication::setDoubleClickInterval(120000);
    auto& settings = platform::SettingsStore::shared();
    ASSERT_NO_FATAL_FAILURE(launch());

    QPoint stop;
    ASSERT_NO_FATAL_FAILURE(recordUntilFramesAreWritten(&stop));
    input->click(stop);
    expectBarBack("a stop");
    ASSERT_TRUE(waitUntil([&] {
        return desktop->topLevelUnderPointer() == desktop->topLevelOf(app.mainWindow()->winId());
    })) << "the bar lies where the panel's Stop was";
    auto* control = qobject_cast<QAbstractButton*>(bar().childAt(bar().mapFromGlobal(stop)));
    ASSERT_TRUE(control) << "no control of the bar lies where Stop was: the test shows nothing";
    auto* microphone = bar().findChild<QAbstractButton*>(QStringLiteral("microphoneToggle"));
    ASSERT_NE(control, microphone);
    int clicks = 0;
    for (auto* button : bar().findChildren<QAbstractButton*>())
        QObject::connect(button, &QAbstractButton::pressed, [&] { ++clicks; });
    const bool systemAudio = settings.boolValue(QStringLiteral("recordSystemAudio"), true);
    ASSERT_FALSE(settings.boolValue(QStringLiteral("recordMicrophone")));

    // The microphone switch lies apart from Stop: its click makes no double-click. It waits
    // until the bar's window has had the second click's release: under openbox, whose press
    // binding holds the pointer until it hands the press on, a click made meanwhile queued
    // behind it and was lost (1 in about 50 runs).
    struct Releases : QObject {
        QWindow* window = nullptr;
        int count = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == window && event->type() == QEvent::MouseButtonRelease)
                ++count;
            return false;
        }
    } releases;
    releases.window = app.mainWindow()->windowHandle();
    // Installed after the application's own filters, it sees what they drop.
    qApp->installEventFilter(&releases);
    input->click(stop);
    ASSERT_TRUE(waitUntil([&] { return releases.count > 0; }))
        << "the second click never reached the bar";
    clickOn(*microphone);
    ASSERT_TRUE(waitUntil([&] { return settings.boolValue(QStringLiteral("recordMicrophone")); }))
        << "a click on the bar past the double-click does nothing";
    EXPECT_EQ(clicks, 1) << control->objectName().toStdString()
                         << " took the second click of the double-click on Stop";
    EXPECT_EQ(settings.boolValue(QStringLiteral("recordSystemAudio"), true), systemAudio);
    EXPECT_TRUE(barShown());
    EXPECT_FALSE(visible<ui::WindowSelectorView>());
    EXPECT_FALSE(visible<ui::AreaSelectorView>());
}

// "Open video trimmer after recording": the trimmer the stop opens is in front with the
// keyboard, and the bar comes back behind it.
TEST_F(MainWindowReturnIntegrationTest, TheTrimmerAnEndOpensStaysInFrontOfTheBar)
{
    test::X11TestWindows x;
    auto& trimmers = ui::VideoTrimmerManager::shared();
    struct Discard {
        ~Discard() { ui::VideoTrimmerManager::shared().discardAllTrimmers(); }
    } discard;
    platform::SettingsStore::shared().setValue(QStringLiteral("trimAfterRecord"), true);
    ASSERT_NO_FATAL_FAILURE(launch());

    ASSERT_NO_FATAL_FAILURE(recordUntilFramesAreWritten());
    ASSERT_NO_FATAL_FAILURE(clickStopOnThePanel());
    ui::VideoTrimmerView* trimmer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (trimmer = visible<ui::VideoTrimmerView>()) != nullptr; },
        std::chrono::seconds(60)))
        << "no trimmer after the recording";
    ASSERT_EQ(trimmers.openCount(), 1u);
    expectBarBack("a stop that opened the trimmer");
    const auto trimmerId = static_cast<uint32_t>(trimmer->winId());
    const auto barId = static_cast<uint32_t>(app.mainWindow()->winId());
    EXPECT_TRUE(waitUntil([&] { return desktop->focus() == trimmerId; }))
        << "the trimmer has not the keyboard";
    EXPECT_TRUE(waitUntil([&] { return desktop->liesAbove(trimmerId, barId); }))
        << "the bar lies over the trimmer: " << desktop->topLevelOf(barId) << " over "
        << desktop->topLevelOf(trimmerId) << ", viewable " << desktop->isViewable(trimmerId);
    EXPECT_TRUE(trimmer->isActiveWindow());
    EXPECT_FALSE(app.mainWindow()->isActiveWindow());
}

// Settings left open behind the program the user works in: the bar comes back above that program
// and above Settings, and Settings stays behind the program.
TEST_F(MainWindowReturnIntegrationTest, TheBarComesBackInSightAndLeavesSettingsBehindAnotherProgram)
{
    test::X11TestWindows x;
    ASSERT_NO_FATAL_FAILURE(launch());
    QPointer<QWidget> settings = ui::SettingsWindow::present();
    struct Close {
        QPointer<QWidget>& window;
        ~Close()
        {
            if (window)
                window->close();
        }
    } close { settings };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    const auto settingsId = static_cast<uint32_t>(settings->winId());

    // Record on the bar, which Settings covers.
    auto& coordinator = app.recordingCoordinator();
    bar().startRecording();
    ASSERT_TRUE(waitUntil(
        [&] { return coordinator.frameStatistics().written >= 5; }, std::chrono::seconds(30)));
    // The program the user works in covers the screen's middle, where Settings and the bar are.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    test::ForeignWindow program({ screen.adjusted(40, 40, -40, -40) });
    ASSERT_TRUE(program.waitViewable());
    ASSERT_TRUE(program.focus());
    ASSERT_TRUE(waitUntil([&] { return desktop->liesAbove(program.id(), settingsId); }));

    // Stopped as the panel's Stop stops it, which leaves the keyboard where it is.
    test::runTask(coordinator.stopRecording());
    expectBarBack("a stop");
    const auto barId = static_cast<uint32_t>(app.mainWindow()->winId());
    EXPECT_TRUE(waitUntil([&] {
        return desktop->liesAbove(barId, program.id()) && desktop->liesAbove(barId, settingsId);
    })) << "the bar lies beneath the program or Settings";
    EXPECT_TRUE(desktop->liesAbove(program.id(), settingsId))
        << "Settings was raised above the program the user works in";
    EXPECT_TRUE(settings->isVisible());
    ASSERT_TRUE(
        waitUntil([&] { return app.recordingCoordinator().recordingState().kind() == Kind::idle; },
            std::chrono::seconds(60)));
}

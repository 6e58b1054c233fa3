// The main window on the offscreen platform: the bar's modes, toggles and device menus (the
// microphones from the real sound server, the synthetic camera), the display start's order
// and its failures, the refusal while a recording runs, the selector windows it opens, the
// hosting-window accessor, the window's configuration, the reopen rule and the launch argument.

#include "ui/shell/AppDelegate.h"
#include "ui/shell/AudioDeviceManager.h"
#include "ui/shell/DeviceMenuButton.h"
#include "ui/shell/ModeButton.h"
#include "ui/shell/ModeSelectionView.h"
#include "ui/shell/ModeSelectionWindowAccessor.h"
#include "ui/shell/RecordCircleButton.h"
#include "ui/shell/WindowConfigurator.h"
#include "ui/style/SystemColors.h"

#include "ShellFakes.h"
#include "TestSupport.h"
#include "platform/audio/AudioSourceDirectory.h"
#include "platform/camera/CameraDirectory.h"
#include "platform/desktop/SettingsStore.h"
#include "ui/pickers/SymbolButton.h"
#include "ui/pickers/WindowSelectorView.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qv;
using namespace qv::test;
using ui::ModeSelectionView;
using Mode = ModeSelectionView::RecordingMode;

namespace {

// Drives the main window's bar over fake services by clicks and settings writes, then checks the
// windows, stored settings and logged calls that result. The tests of the bar mostly use a fixture
// that points the shared settings store at a temporary directory, and a small struct that hosts
// the bar as the application does. The fakes write their calls into one log in order of arrival,
// so checks of sequence compare that log. Starts, window reports and timers come on later turns of
// the event loop; a test must wait for them before it reads the log. The tests at the end exercise
// window placement, device filtering and the application delegate, mostly without a bar.
platform::SettingsStore& settings()
{
    return platform::SettingsStore::shared();
}

// Searches the application's top-level widgets, so a test can find windows that the bar opened and
// to which it holds no pointer. The title must match exactly, and a hidden window is left out,
// which is how a closed window counts as gone.
std::vector<QWidget*> visibleWindowsTitled(const QString& title)
{
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            found.push_back(w);
    return found;
}

// Separators become "--", so that comparing the list also pins where the separators stand.
QStringList entries(const QMenu* menu)
{
    QStringList out;
    for (const QAction* action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return out;
}

// Returns the first action with exactly this text, or null. Callers trigger the result directly,
// so the text must be one the menu is known to hold.
QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The main window as the application builds it: the bar centred in a window titled
// "quorvantelis".
struct MainWindow {
    // The view is a child of the window, which therefore deletes it; the raw pointer is valid as
    // long as this struct lives. The title matters beyond looks: the display start test expects
    // the same word in its "storePosition" entry.
    explicit MainWindow(const ui::MainWindowServices& services, bool fromStatusBar = false)
    {
        window.setWindowTitle(QStringLiteral("quorvantelis"));
        view = new ModeSelectionView(services, fromStatusBar, &window);
        (new QVBoxLayout(&window))->addWidget(view, 0, Qt::AlignCenter);
    }
    // Looks the child up by object name and type below the bar. A wrong name or type gives null,
    // not an error.
    template <class T> T* find(const char* name) const
    {
        return view->findChild<T*>(QLatin1String(name));
    }
    // Shown, with the hosting window reported to the bar.
    bool show()
    {
        // Showing is not enough by itself: the accessor reports the hosting window on a later turn
        // of the event loop. Waiting for it here means that later clicks reach a bar that already
        // knows its window.
        window.show();
        return waitUntil([&] { return view->modeSelectionWindow() == &window; });
    }
    QWidget window;
    ModeSelectionView* view;
};

class MainWindowTest : public testing::Test {
protected:
    // Runs before the test body builds a bar, so the bar's first read of the settings already
    // meets the temporary store, with nothing in it but the output directory.
    void SetUp() override
    {
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        platform::SettingsStore::resetShared(home / "settings");
        // The display start test finds this path again in the configuration that was handed to the
        // coordinator.
        settings().setValue(
            QStringLiteral("outputDirectory"), QString::fromStdString((home / "out").string()));
    }
    // Selectors are top-level windows that can outlive the test's own main window. Left open, they
    // would be counted by the next test, which may expect exactly one window of that title. The
    // settings are reset while the temporary directory still exists, since members are destroyed
    // after this method.
    void TearDown() override
    {
        // The search returns its own vector, so closing windows inside the loop does not disturb
        // the iteration.
        for (const char* title : { "Window Selector", "Area Control Panel", "Area Selector" })
            for (QWidget* w : visibleWindowsTitled(QLatin1String(title)))
                w->close();
        // The switch is static and so would carry over into later tests.
        platform::CameraDirectory::setSyntheticCameraEnabled(false);
        platform::SettingsStore::resetShared();
    }
    TempDir home;
    ShellFakes fakes;
};

} // namespace

TEST_F(MainWindowTest, ModesShowTheChoiceAndWindowAndAreaOpenTheirSelectors)
{
    MainWindow main(fakes.services());
    ASSERT_TRUE(main.show());
    // Mode, label and accessible name, symbol, and the object name by which the button is found.
    const std::vector<std::tuple<Mode, QString, QString, QString>> modes {
        { Mode::screen, "Display", "tv", "displayModeButton" },
        { Mode::window, "Window", "macwindow", "windowModeButton" },
        { Mode::area, "Area", "viewfinder", "areaModeButton" },
    };
    for (const auto& [mode, label, symbol, name] : modes) {
        auto* button = main.find<ui::ModeButton>(name.toLatin1().constData());
        ASSERT_TRUE(button) << name.toStdString();
        EXPECT_EQ(button->text(), label);
        EXPECT_EQ(button->accessibleName(), label);
        EXPECT_EQ(button->symbol(), symbol);
        EXPECT_EQ(button->isSelected(), mode == Mode::screen) << "a new bar starts in Display";
    }

    // Display only selects.
    QTest::mouseClick(main.view->modeButton(Mode::screen), Qt::LeftButton);
    EXPECT_TRUE(visibleWindowsTitled(QStringLiteral("Window Selector")).empty());
    EXPECT_TRUE(main.window.isVisible());

    // Window selects and opens the window selector at once; the main window closes.
    QTest::mouseClick(main.view->modeButton(Mode::window), Qt::LeftButton);
    EXPECT_EQ(main.view->selectedMode(), Mode::window);
    EXPECT_TRUE(main.view->modeButton(Mode::window)->isSelected());
    EXPECT_FALSE(main.view->modeButton(Mode::screen)->isSelected());
    // Read straight after the click with no waiting, so the selector has to open within the click
    // itself.
    const auto selectors = visibleWindowsTitled(QStringLiteral("Window Selector"));
    ASSERT_EQ(selectors.size(), 1u);
    EXPECT_EQ(selectors[0]->size(), QSize(600, 450));
    EXPECT_FALSE(main.window.isVisible());

    // The checks above need no X server and have already run, so the test ends here as passed
    // instead of being skipped.
    if (!haveX11())
        return; // the area selector looks for the display under the pointer on the X server
    // The click on Window closed the main window; it has to be on screen again for its closing to
    // mean anything below.
    main.window.show();
    // Puts the pointer at a known spot, so the display looked up under it does not depend on where
    // the pointer was left.
    QCursor::setPos(20, 20);
    QTest::mouseClick(main.view->modeButton(Mode::area), Qt::LeftButton);
    EXPECT_TRUE(main.view->modeButton(Mode::area)->isSelected());
    // Area opens two windows, the selector and its control panel, and they may come on a later
    // turn of the loop, unlike the window selector above.
    EXPECT_TRUE(waitUntil([] {
        return visibleWindowsTitled(QStringLiteral("Area Selector")).size() == 1
            && visibleWindowsTitled(QStringLiteral("Area Control Panel")).size() == 1;
    }));
    EXPECT_TRUE(waitUntil([&] { return !main.window.isVisible(); }));
}

TEST_F(MainWindowTest, FromTheMenuBarRecordOpensASelectorEachTimeAndTheWindowStays)
{
    MainWindow main(fakes.services(), true);
    ASSERT_TRUE(main.show());
    QTest::mouseClick(main.view->modeButton(Mode::window), Qt::LeftButton);
    QTest::mouseClick(main.find<QAbstractButton>("recordButton"), Qt::LeftButton);
    // One selector comes from choosing Window and a second from Record with that mode selected, so
    // the first is not reused.
    EXPECT_EQ(visibleWindowsTitled(QStringLiteral("Window Selector")).size(), 2u);
    EXPECT_TRUE(main.window.isVisible());
    // Record follows the selected mode: with Window chosen it must not begin a display start.
    EXPECT_FALSE(fakes.log->contains("beginStartupTrace display"));
}

TEST_F(MainWindowTest, TogglesFollowTheirSettingsAndGateTheAudioMenus)
{
    // One row for each toggle. "initially" is both the state a bar shows with nothing stored and
    // the fallback passed when the setting is read.
    struct Case {
        const char* toggle;
        const char* menu;
        const char* key;
        bool initially;
        QColor on;
        bool menuAlwaysOpens;
    };
    const Case cases[] = {
        { "cameraToggle", "cameraMenu", "recordCamera", false, QColor::fromRgbF(0.2f, 0.8f, 0.4f),
            true },
        { "microphoneToggle", "microphoneMenu", "recordMicrophone", false,
            QColor::fromRgbF(0.85f, 0.5f, 0.15f), false },
        { "systemAudioToggle", "systemAudioMenu", "recordSystemAudio", true,
            QColor::fromRgbF(0.9f, 0.7f, 0.1f), false },
    };
    // The cases share one bar. Each writes its starting value back at the end, so no case changes
    // what the next one sees.
    MainWindow main(fakes.services());
    ASSERT_TRUE(main.show());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toggle);
        auto* toggle = main.find<ui::SymbolButton>(c.toggle);
        auto* menu = main.find<ui::DeviceMenuButton>(c.menu);
        ASSERT_TRUE(toggle && menu);
        // Checks toggle colour, menu colour and menu access together. For "off", a colour counts
        // when it differs from the "on" colour, whatever it is. The menu's expected access is
        // menuAlwaysOpens || on: for the camera true || false is true, so its menu opens even when
        // off, while the microphone's gives false || false and stays disabled.
        auto looksOn = [&](bool on) {
            return (toggle->restColor() == c.on) == on && (menu->color() == c.on) == on
                && menu->isEnabled() == (c.menuAlwaysOpens || on);
        };
        EXPECT_TRUE(looksOn(c.initially));
        QTest::mouseClick(toggle, Qt::LeftButton);
        // The fallback is the starting value, so a click that stored nothing would read back as
        // unchanged and fail here.
        EXPECT_EQ(settings().boolValue(QLatin1String(c.key), c.initially), !c.initially);
        EXPECT_TRUE(looksOn(!c.initially));
        // Stored elsewhere (the settings window, the camera head's close control).
        settings().setValue(QLatin1String(c.key), c.initially);
        // No waiting again: the bar has to follow a change in the store by the time setValue
        // returns.
        EXPECT_TRUE(looksOn(c.initially));
    }
    EXPECT_EQ(entries(main.find<ui::DeviceMenuButton>("systemAudioMenu")->menu()),
        QStringList { "System Default" });
}

TEST_F(MainWindowTest, MicrophoneMenuListsTheSoundServersMicrophonesAndStoresTheChoice)
{
    if (!havePulseAudio())
        GTEST_SKIP() << "no PulseAudio";
    // The menu shows descriptions while the sources are recognised by name, so the descriptions
    // are looked up first.
    QString sine, monitor;
    for (const auto& source : platform::AudioSourceDirectory::sources()) {
        if (source.name == "qvsine")
            sine = QString::fromStdString(source.description);
        if (source.name == "qvnull.monitor")
            monitor = QString::fromStdString(source.description);
    }
    ASSERT_FALSE(sine.isEmpty());
    MainWindow main(fakes.services());
    ASSERT_TRUE(main.show());
    const QMenu* menu = main.find<ui::DeviceMenuButton>("microphoneMenu")->menu();
    const QStringList shown = entries(menu);
    // The smallest valid menu has three entries: "Default", the separator and the sine source. The
    // assertion also guards the comparison of the first two.
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown.mid(0, 2), (QStringList { "Default", "--" }));
    EXPECT_TRUE(shown.contains(sine));
    EXPECT_FALSE(shown.contains(monitor)) << "system audio is no microphone";

    entry(menu, sine)->trigger();
    // What is stored is the description as shown in the menu, not the sound server's source name;
    // the default entry below is stored as "default" in lower case.
    EXPECT_EQ(settings().stringValue(QStringLiteral("microphoneDevice")), sine);
    EXPECT_FALSE(settings().boolValue(QStringLiteral("recordMicrophone")))
        << "choosing a microphone does not switch it on";
    entry(menu, QStringLiteral("Default"))->trigger();
    EXPECT_EQ(settings().stringValue(QStringLiteral("microphoneDevice")), "default");
}

TEST_F(MainWindowTest, ChoosingACameraSwitchesTheCameraOnButTheDefaultEntryOnlyStores)
{
    // Enabled before the devices are listed and before the bar is built, so that both find a
    // camera on a machine that has none.
    platform::CameraDirectory::setSyntheticCameraEnabled(true);
    const auto cameras = platform::CameraDirectory::devices();
    ASSERT_FALSE(cameras.empty());
    const QString camera = QString::fromStdString(cameras.front().device.localizedName);
    MainWindow main(fakes.services());
    ASSERT_TRUE(main.show());
    const QMenu* menu = main.find<ui::DeviceMenuButton>("cameraMenu")->menu();
    EXPECT_EQ(entries(menu).mid(0, 3), (QStringList { "Default Camera", "--", camera }));

    // Chosen while the camera is off: the choice is stored, but nothing is warmed up and the
    // camera stays off.
    entry(menu, QStringLiteral("Default Camera"))->trigger();
    EXPECT_EQ(settings().stringValue(QStringLiteral("cameraDevice")), "default");
    EXPECT_FALSE(settings().boolValue(QStringLiteral("recordCamera")));
    EXPECT_FALSE(fakes.log->contains("prewarmCamera default"));

    entry(menu, camera)->trigger();
    EXPECT_EQ(settings().stringValue(QStringLiteral("cameraDevice")), camera);
    EXPECT_TRUE(settings().boolValue(QStringLiteral("recordCamera")));
    // The two calls must be neighbours in this order. std::search finds the pair anywhere in the
    // log, so calls before and after it are allowed.
    const std::vector<std::string> switchedOn { "prewarmCamera " + camera.toStdString(),
        "showFloatingCameraHead " + camera.toStdString() + " beside a window" };
    EXPECT_TRUE(std::search(fakes.log->calls.begin(), fakes.log->calls.end(), switchedOn.begin(),
                    switchedOn.end())
        != fakes.log->calls.end())
        << "the coordinator's camera, then the camera head beside the main window";

    // With the log emptied, the comparison covers just what this choice causes. The camera is on
    // by now, so the same entry that merely stored before now also warms up the new device and
    // switches the head already shown.
    fakes.log->calls.clear();
    entry(menu, QStringLiteral("Default Camera"))->trigger();
    EXPECT_EQ(fakes.log->calls,
        (std::vector<std::string> { "prewarmCamera default", "switchFloatingCamera default" }));
    fakes.log->calls.clear();
    // Switching off stops the warmed-up camera first and hides the head second; the exact
    // comparison keeps that order.
    settings().setValue(QStringLiteral("recordCamera"), false);
    EXPECT_EQ(fakes.log->calls,
        (std::vector<std::string> { "stopPrewarmedCamera", "hideFloatingCameraHead" }));

    // With the camera on, a window coming on screen shows the camera head a moment later.
    settings().setValue(QStringLiteral("recordCamera"), true);
    MainWindow again(fakes.services());
    // Emptied after the second bar is built, so that no call logged when the setting was switched
    // on can satisfy the wait below.
    fakes.log->calls.clear();
    ASSERT_TRUE(again.show());
    EXPECT_TRUE(waitUntil(
        [&] { return fakes.log->contains("showFloatingCameraHead default beside a window"); }));
}

// The camera head comes 400 ms after the bar does: a start or a selector first cancels it, and
// while a recording starts or runs it never comes, even with the camera switched on then.
TEST_F(MainWindowTest, TheCameraHeadNeverComesOverARecording)
{
    // Stored before any bar exists, so each bar starts with the camera on and has a reason to show
    // the head.
    settings().setValue(QStringLiteral("recordCamera"), true);
    const struct {
        const char* what;
        bool fromStatusBar;
        Mode mode;
    } cases[] = {
        { "Record from the main window", false, Mode::screen },
        { "Record from the menu bar's bar, which stays", true, Mode::screen },
        { "Window from the menu bar's bar", true, Mode::window },
    };
    // Matches by prefix because the entry goes on with the camera's name and the place of the
    // head.
    const auto headShown = [](const CallLog& log) {
        return std::any_of(log.calls.begin(), log.calls.end(),
            [](const std::string& call) { return call.starts_with("showFloatingCameraHead"); });
    };
    // Waits until a timer set now, 50 ms longer than the head's, has fired: timers fire in the
    // order they fall due.
    const auto pastTheHeadsMoment = [] {
        bool past = false;
        QTimer::singleShot(450, [&] { past = true; });
        return waitUntil([&] { return past; });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh fakes for each case keep one case's calls out of the next one's log. They are
        // declared before the window, so they are destroyed after the bar that uses them.
        ShellFakes run;
        MainWindow main(run.services(), c.fromStatusBar);
        // Shown without waiting for the window report, so the start or the selector comes well
        // within the head's 400 ms.
        main.window.show();
        if (c.mode == Mode::screen)
            main.view->startRecording();
        else
            main.view->selectMode(c.mode);
        ASSERT_TRUE(pastTheHeadsMoment());
        EXPECT_FALSE(headShown(*run.log));
    }

    // A bar left open from the menu bar while a recording runs.
    ShellFakes run;
    // Opened from the menu bar, so the window would stay on screen when a recording starts.
    MainWindow main(run.services(), true);
    ASSERT_TRUE(main.show());
    ASSERT_TRUE(pastTheHeadsMoment());
    // The counterpart of the checks for absence: the same wait does see the head when nothing
    // records, so its absence below means something.
    ASSERT_TRUE(headShown(*run.log)) << "shown while nothing records";
    // From here the coordinator answers as it would during a recording, while the bar remains the
    // one opened before it.
    run.coordinator->idle = false;
    run.log->calls.clear();
    // Tries both triggers of the head during the recording: the setting going from off to on, then
    // the window coming on screen again. Writing true alone would be no change, since it is
    // already on.
    settings().setValue(QStringLiteral("recordCamera"), false);
    settings().setValue(QStringLiteral("recordCamera"), true);
    main.window.hide();
    main.window.show();
    ASSERT_TRUE(pastTheHeadsMoment());
    EXPECT_FALSE(headShown(*run.log));
}

TEST_F(MainWindowTest, DisplayStartHandsOverToThePanelThenPreparesAndStarts)
{
    for (bool fromStatusBar : { false, true }) {
        SCOPED_TRACE(fromStatusBar ? "from the menu bar" : "from the main window");
        ShellFakes run;
        MainWindow main(run.services(), fromStatusBar);
        // The helper waits for the window report, so the calls made on coming on screen are in the
        // log before it is compared.
        ASSERT_TRUE(main.show());
        EXPECT_EQ(run.log->calls,
            (std::vector<std::string> { "prewarmShareableContent", "prewarmPanel" }))
            << "coming on screen warms up the content cache and the panel";
        run.log->calls.clear();

        QTest::mouseClick(main.find<QAbstractButton>("recordButton"), Qt::LeftButton);
        // The calls expected within the click itself: the panel is up before anything slow begins.
        // They are compared as a prefix, as later calls may follow.
        const std::vector<std::string> handOver { "beginStartupTrace display",
            "storePosition quorvantelis", "showStarting", "markStartupEvent startingPanel.show",
            "hideFloatingCameraHead" };
        // std::equal is given no end for the log, so a shorter log would be read past its end
        // without this check.
        ASSERT_GE(run.log->calls.size(), handOver.size());
        EXPECT_TRUE(std::equal(handOver.begin(), handOver.end(), run.log->calls.begin()));
        // The main window gives way to the panel, whereas a bar opened from the menu bar stays.
        EXPECT_EQ(main.window.isVisible(), fromStatusBar);
        EXPECT_FALSE(run.log->contains("resolvePrimaryDisplay")) << "the start task runs later";

        ASSERT_TRUE(waitUntil([&] { return run.log->contains("startRecording"); }));
        ASSERT_TRUE(run.coordinator->preparedMode);
        EXPECT_EQ(run.coordinator->preparedMode->kind(), RecordingMode::Kind::screen);
        // The directory stored in SetUp has travelled from the settings through the bar into the
        // prepared configuration.
        EXPECT_EQ(run.coordinator->preparedConfiguration->outputDirectory, home / "out");
        // After a successful start the panel belongs to the recording, so the start must not take
        // it away.
        EXPECT_FALSE(run.log->contains("hidePanel"));
    }
}

TEST_F(MainWindowTest, AFailedDisplayStartHidesThePanelCancelsTheTraceAndAlerts)
{
    const RecordingError noDisplay = RecordingError::captureDeviceUnavailable();
    const RecordingError noSpace = RecordingError::insufficientDiskSpace();
    // Fails once while the display is resolved and once while the recording is prepared. Both have
    // to end in the same three calls and differ just in the error's text.
    for (bool failsToResolve : { true, false }) {
        ShellFakes run;
        (failsToResolve ? run.coordinator->resolveError : run.coordinator->prepareError)
            = failsToResolve ? noDisplay : noSpace;
        MainWindow main(run.services());
        ASSERT_TRUE(main.show());
        QTest::mouseClick(main.find<QAbstractButton>("recordButton"), Qt::LeftButton);
        // The click has already logged the hand-over, so the log is not empty when its last entry
        // is read. The alert comes last, so once it is there the whole clean-up has been logged.
        ASSERT_TRUE(waitUntil([&] { return run.log->calls.back().starts_with("alert"); }));
        const auto n = run.log->calls.size();
        // The order matters: the panel goes and the trace is cancelled before the alert appears.
        EXPECT_EQ(std::vector<std::string>(run.log->calls.end() - 3, run.log->calls.end()),
            (std::vector<std::string> { "hidePanel", "cancelStartupTrace displayStartFailed",
                "alert Recording Error | Failed to start recording: "
                    + (failsToResolve ? noDisplay : noSpace).localizedDescription()
                    + " | critical" }));
        // At least the five hand-over calls and the three closing ones, 5 + 3 = 8, so the failure
        // came after the panel was shown. The warm-up calls from coming on screen are in this log
        // too, so the real count is higher.
        EXPECT_GE(n, 8u);
        EXPECT_FALSE(run.log->contains("startRecording"));
        EXPECT_FALSE(main.window.isVisible()) << "the main window is not shown again";
    }
}

TEST_F(MainWindowTest, ACancelledDisplayStartEndsQuietlyAndTouchesNothingMore)
{
    for (bool whilePreparing : { true, false }) {
        SCOPED_TRACE(whilePreparing ? "cancelled while preparing" : "cancelled in the countdown");
        ShellFakes run;
        (whilePreparing ? run.coordinator->prepareGoesOn : run.coordinator->startGoesOn) = false;
        MainWindow main(run.services());
        ASSERT_TRUE(main.show());
        // Capturing begins before the click, so a success line printed at any point of the flow is
        // caught.
        testing::internal::CaptureStdout();
        QTest::mouseClick(main.find<QAbstractButton>("recordButton"), Qt::LeftButton);
        // Both cases reach the preparation. The countdown case goes one call further, to
        // "startRecording", on this or the following turn of the loop.
        ASSERT_TRUE(waitUntil([&] { return run.log->contains("prepareRecording"); }));
        // The flow's end, should it go on: a later turn of the loop.
        QCoreApplication::processEvents();
        const std::string printed = testing::internal::GetCapturedStdout();
        // The last call is the step that reported the cancellation; anything logged after it would
        // mean that the flow went on.
        EXPECT_EQ(run.log->calls.back(), whilePreparing ? "prepareRecording" : "startRecording");
        EXPECT_FALSE(run.log->contains("hidePanel")) << "a newer start may own the panel";
        EXPECT_FALSE(run.log->contains("cancelStartupTrace displayStartFailed"));
        EXPECT_EQ(printed.find("Recording started successfully"), std::string::npos) << printed;
    }
}

TEST_F(MainWindowTest, RecordWhileARecordingRunsLeavesPanelAndTraceAloneAndShowsTheRefusal)
{
    // Set before the bar is built, so it meets a busy coordinator from the start.
    fakes.coordinator->idle = false;
    MainWindow main(fakes.services());
    ASSERT_TRUE(main.show());
    // Drops what coming on screen has logged, so that the log then holds the effects of Record
    // alone.
    fakes.log->calls.clear();
    QTest::mouseClick(main.find<QAbstractButton>("recordButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !fakes.log->calls.empty(); }));
    // Comparing the whole log makes the alert the one permitted call: no trace is begun or
    // cancelled and the running recording's panel is neither shown anew nor hidden.
    EXPECT_EQ(fakes.log->calls,
        std::vector<std::string> { "alert Recording Error | Failed to start recording: "
            + RecordingError::invalidConfiguration("Cannot prepare while recording is active")
                  .localizedDescription()
            + " | critical" });
    EXPECT_TRUE(main.window.isVisible());
}

TEST_F(MainWindowTest, RecordGrowsUnderThePointerAndShrinksBack)
{
    MainWindow main(fakes.services());
    ASSERT_TRUE(main.show());
    auto* record = main.find<ui::RecordCircleButton>("recordButton");
    EXPECT_EQ(record->accessibleName(), "Record");
    // The events are sent to the button directly, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(record, &enter);
    // The size changes over time, so the end value is waited for. The exact comparison requires
    // the animation to land on the constant itself, not merely near it.
    EXPECT_TRUE(waitUntil([&] { return record->scale() == ui::RecordCircleButton::kHoverScale; }));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(record, &leave);
    EXPECT_TRUE(waitUntil([&] { return record->scale() == 1.0; }));
}

// The mode column (tile, gap, label) lies inside the 52-point bar with room above the tile and
// below the label's descenders ("Display" has a "p" and a "y").
TEST_F(MainWindowTest, ModeLabelsAndTilesFitInsideTheBar)
{
    MainWindow main(fakes.services());
    ASSERT_TRUE(main.show());
    // The picture is read below with the widgets' own coordinates, which match its pixels when the
    // device pixel ratio is 1.
    const QImage bar = main.view->grab().toImage();
    const QColor blue = ui::SystemColors::blue(main.view->palette());
    for (Mode mode : { Mode::screen, Mode::window, Mode::area }) {
        auto* button = main.view->modeButton(mode);
        // Brings the button into the bar's coordinates. QRect::bottom() is the last row inside,
        // top + height - 1, so in a bar 52 high the rows run from 0 to 51: top >= 1 leaves row 0
        // free and bottom <= 50 leaves row 51 free.
        const QRect place(button->mapTo(main.view, QPoint(0, 0)), button->size());
        EXPECT_GE(place.top(), 1) << button->text().toStdString();
        EXPECT_LE(place.bottom(), main.view->height() - 2) << button->text().toStdString();
        EXPECT_GE(button->height(), button->sizeHint().height()) << "nothing squeezed";
    }
    // The selected tile's plate starts below the bar's top edge, and the blue label's lowest
    // ink (the descenders) is drawn above the bar's bottom edge.
    const auto* display = main.view->modeButton(Mode::screen);
    const QRect place(display->mapTo(main.view, QPoint(0, 0)), display->size());
    // Each channel may be off by up to 39, so that the softened edges of the letters still count
    // as blue.
    const auto isBlue = [&](int x, int y) {
        const QColor c = bar.pixelColor(x, y);
        return std::abs(c.red() - blue.red()) < 40 && std::abs(c.green() - blue.green()) < 40
            && std::abs(c.blue() - blue.blue()) < 40;
    };
    const int cx = place.center().x();
    EXPECT_FALSE(isBlue(cx, 0)) << "the tile touches the bar's top edge";
    // Stays at -1 if no blue pixel is found, which the assertion after the loop reports as a
    // missing label.
    int lowestBlue = -1;
    // Starts below the tile, because the selected tile's plate is blue as well and would be taken
    // for the label. Rows are visited downwards, so the last match is the lowest ink; in a bar 52
    // high it may lie on row 50 at most.
    for (int y = place.top() + ui::ModeButton::kTileHeight + 1; y < bar.height(); ++y)
        for (int x = place.left(); x <= place.right(); ++x)
            if (isBlue(x, y))
                lowestBlue = y;
    ASSERT_GT(lowestBlue, 0) << "the label is drawn";
    EXPECT_LT(lowestBlue, bar.height() - 1) << "the label runs into the bar's bottom edge";
    // Keeps the picture among the test's output, for looking at by eye.
    bar.save(QString::fromStdString(test::outputFile("main-bar.png").string()));
}

// The standard blue and gray are the theme's: a palette with other highlight and mid tones
// repaints the selected tile, the idle symbols and the toggles that are off in its colours.
TEST_F(MainWindowTest, SystemColoursFollowThePalette)
{
    // The toggle shows its gray just while it is off, so that state is stored explicitly and not
    // left to the default.
    settings().setValue(QStringLiteral("recordMicrophone"), false);
    MainWindow main(fakes.services());
    ASSERT_TRUE(main.show());
    // Works on a copy of the bar's palette, so every role but the two changed here keeps its
    // colour.
    QPalette theme = main.view->palette();
    theme.setColor(QPalette::Highlight, QColor(20, 200, 40));
    theme.setColor(QPalette::Mid, QColor(250, 120, 10));
    main.view->setPalette(theme);

    auto* display = main.view->modeButton(Mode::screen);
    const QImage tile = display->grab().toImage();
    // Three pixels below the top in the middle column, where the plate itself is expected and not
    // the symbol.
    const QColor plate = tile.pixelColor(display->width() / 2, 3);
    EXPECT_EQ(plate.rgb(), QColor(20, 200, 40).rgb()) << "the selected tile is the highlight";
    // The colour is the palette's Mid with its own opacity: 153 of 255 is 0.6 for the close and
    // settings symbols, and 128 is about 0.5 for the toggle that is off.
    EXPECT_EQ(main.find<ui::SymbolButton>("closeButton")->restColor().rgba(),
        QColor(250, 120, 10, 153).rgba());
    EXPECT_EQ(main.find<ui::SymbolButton>("settingsButton")->restColor().rgba(),
        QColor(250, 120, 10, 153).rgba());
    EXPECT_EQ(main.find<ui::SymbolButton>("microphoneToggle")->restColor().rgba(),
        QColor(250, 120, 10, 128).rgba());
}

TEST(ModeSelectionWindowAccessor, ReportsTheHostingWindowAfterEachUpdateAndNothingOnClose)
{
    // Declared before the window, so they outlive it. The accessors become its children and hold
    // references to these vectors in their callbacks.
    std::vector<QWidget*> placed, unplaced;
    QWidget window;
    new ui::ModeSelectionWindowAccessor([&](QWidget* w) { placed.push_back(w); }, &window);
    EXPECT_TRUE(placed.empty()) << "never inside the update that scheduled it";
    ASSERT_TRUE(waitUntil([&] { return placed.size() == 1; }));
    // Coming on screen counts as another update, so the same window is reported a second time.
    window.show();
    ASSERT_TRUE(waitUntil([&] { return placed.size() == 2; }));
    EXPECT_EQ(placed, (std::vector<QWidget*> { &window, &window }));

    // Without a parent there is no hosting window, and the accessor says so by reporting null.
    // Moving it into the window causes a new report and also hands it over to be deleted with the
    // window.
    auto* late = new ui::ModeSelectionWindowAccessor([&](QWidget* w) { unplaced.push_back(w); });
    ASSERT_TRUE(waitUntil([&] { return unplaced.size() == 1; }));
    late->setParent(&window);
    ASSERT_TRUE(waitUntil([&] { return unplaced.size() == 2; }));
    EXPECT_EQ(unplaced, (std::vector<QWidget*> { nullptr, &window }));

    window.close();
    // Gives a report that closing might have scheduled its turn; without this the counts below
    // would be read too early to notice it.
    QCoreApplication::processEvents();
    EXPECT_EQ(placed.size(), 2u);
    EXPECT_EQ(unplaced.size(), 2u);
}

TEST(WindowConfigurator, SizesToTheContentWithAMinimumAndCentresOnce)
{
    // A widget whose preferred size can be changed later, to show that a second call ignores the
    // new one.
    class Content : public QWidget {
    public:
        explicit Content(QSize hint)
            : m_hint(hint)
        {
        }
        QSize sizeHint() const override { return m_hint; }
        QSize m_hint;
    };
    // Width and height are raised separately to at least 480 and 56: a hint of 300 x 90 becomes
    // 480 x 90, and 600 x 40 becomes 600 x 56.
    const std::pair<QSize, QSize> cases[] = {
        { { 300, 40 }, { 480, 56 } },
        { { 600, 40 }, { 600, 56 } },
        { { 300, 90 }, { 480, 90 } },
        { { 700, 90 }, { 700, 90 } },
    };
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    for (const auto& [fitting, expected] : cases) {
        Content window(fitting);
        ui::WindowConfigurator::configureWindow(&window);
        EXPECT_EQ(window.size(), expected);
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        // Centres are whole pixels, so halving an even or odd size can put them one pixel apart.
        EXPECT_LE((window.geometry().center() - centre).manhattanLength(), 1);
        // Configured once: a later call neither resizes nor moves it.
        window.m_hint = QSize(900, 200);
        window.move(5, 5);
        ui::WindowConfigurator::configureWindow(&window);
        EXPECT_EQ(window.geometry(), QRect(QPoint(5, 5), expected));
    }
    // A null window must be accepted and do nothing, as the accessor can report that there is
    // none.
    ui::WindowConfigurator::configureWindow(nullptr);
}

// The main window shown again during a recording never lies over the floating panel.
TEST(WindowConfigurator, MovesTheWindowOffThePanelOnlyWhenTheyMeet)
{
    const QRect screen(0, 0, 1920, 1080);
    struct Case {
        const char* name;
        QRect bar, panel;
        QPoint expected;
    };
    // The bar moves vertically and keeps its x. In the second case it goes 12 below the panel, to
    // 515 + 50 + 12 = 577. In the third that would be 1013 + 50 + 12 = 1075, and with 56 of height
    // it would end at 1131, past the screen's 1080, so it goes above: 1013 - 12 - 56 = 945.
    const Case cases[] = {
        { "apart", QRect(720, 512, 480, 56), QRect(1680, 20, 220, 50), QPoint(720, 512) },
        { "same centre: below the panel", QRect(720, 512, 480, 56), QRect(850, 515, 220, 50),
            QPoint(720, 515 + 50 + 12) },
        { "near the bottom: above it", QRect(720, 1010, 480, 56), QRect(850, 1013, 220, 50),
            QPoint(720, 1013 - 12 - 56) },
    };
    for (const auto& c : cases) {
        const QPoint at = ui::WindowConfigurator::clearOf(c.bar, c.panel, screen);
        EXPECT_EQ(at, c.expected) << c.name;
        EXPECT_FALSE(QRect(at, c.bar.size()).intersects(c.panel)) << c.name;
    }
}

TEST(AudioDeviceManager, LeavesOutOnlyTheSystemsAggregateDevices)
{
    auto device = [](const char* name) {
        platform::CaptureDevice d;
        d.uniqueID = name;
        d.localizedName = name;
        return d;
    };
    // The marker is matched anywhere in the name and with its exact case: at the start or after
    // "USB " it drops the device, while the lower-case spelling is kept. The remaining devices
    // keep their order.
    const auto kept = ui::AudioDeviceManager::listed(
        { device("CADefaultDeviceAggregate-1234-5"), device("Built-in Microphone"),
            device("cadefaultdeviceaggregate-1"), device("USB CADefaultDeviceAggregate") });
    std::vector<std::string> names;
    for (const auto& d : kept)
        names.push_back(d.localizedName);
    EXPECT_EQ(
        names, (std::vector<std::string> { "Built-in Microphone", "cadefaultdeviceaggregate-1" }));
}

TEST(AppDelegate, ReopenBringsBackTheHiddenMainWindowOnly)
{
    // The return value says whether the default handling should go on. True lets it; false,
    // further down, means the hidden window has been brought back here and nothing more is wanted.
    EXPECT_TRUE(ui::AppDelegate::applicationShouldHandleReopen(false))
        << "no main window: the default handling makes one";
    ShellFakes fakes;
    MainWindow main(fakes.services());
    // The argument tells whether there are visible windows, and it is believed: the main window is
    // hidden here and still stays so.
    EXPECT_TRUE(ui::AppDelegate::applicationShouldHandleReopen(true));
    EXPECT_FALSE(main.window.isVisible()) << "with visible windows nothing is ordered";
    EXPECT_FALSE(ui::AppDelegate::applicationShouldHandleReopen(false));
    EXPECT_TRUE(main.window.isVisible());
}

// What keeps a reopen from bringing the bar back: an ordinary window or dialog on screen, not a
// floating panel, an overlay that takes no input or a hidden window.
TEST(AppDelegate, OnlyOrdinaryWindowsOnScreenCountAsVisible)
{
    // The answer covers the whole application, so a window left on screen by an earlier test would
    // make the checks below meaningless. Hence the test stops here if there is one.
    ASSERT_FALSE(ui::AppDelegate::hasVisibleWindows());
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QWidget overlay(nullptr,
        Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint
            | Qt::WindowTransparentForInput);
    // Both stay on screen through the loop below, so each "not visible" there also holds in their
    // presence.
    panel.show();
    overlay.show();
    EXPECT_FALSE(ui::AppDelegate::hasVisibleWindows());
    // The single flags are wrapped because the list needs one element type: a bare Qt::Window is
    // an enumerator, while a combination is a Qt::WindowFlags.
    for (const Qt::WindowFlags flags : { Qt::WindowFlags(Qt::Window),
             Qt::Window | Qt::FramelessWindowHint, Qt::WindowFlags(Qt::Dialog) }) {
        QWidget window(nullptr, flags);
        // Existing is not enough: the window counts from show() until hide(), and the check is
        // made before, between and after.
        EXPECT_FALSE(ui::AppDelegate::hasVisibleWindows());
        window.show();
        EXPECT_TRUE(ui::AppDelegate::hasVisibleWindows()) << flags.toInt();
        window.hide();
        EXPECT_FALSE(ui::AppDelegate::hasVisibleWindows()) << flags.toInt();
    }
}

TEST(AppDelegate, AsksForTheScreenPermissionOnlyWithTheExactLaunchArgument)
{
    // The argument may stand anywhere in the list, but it has to match as a whole and in case:
    // neither an added "=yes" nor capital letters count.
    const std::pair<QStringList, bool> cases[] = {
        { {}, false },
        { { "quorvantelis", "--verbose", "--request-screen-recording-permission" }, true },
        { { "--request-screen-recording-permission=yes" }, false },
        { { "--Request-Screen-Recording-Permission" }, false },
    };
    for (const auto& [arguments, asks] : cases) {
        testing::internal::CaptureStdout();
        // A new delegate for each case, so nothing it remembers from one launch can affect the
        // next.
        ui::AppDelegate().applicationDidFinishLaunching(arguments);
        // X11 grants the permission at once, so the request has ended when the call returns.
        const std::string out = testing::internal::GetCapturedStdout();
        // The printed line is the sign that permission was asked for. Comparing its presence with
        // "asks" checks both directions: it must be there in the one case and absent in the
        // others.
        EXPECT_EQ(
            out.find("✅ Screen Recording permission is authorized") != std::string::npos, asks)
            << arguments.join(' ').toStdString();
    }
}

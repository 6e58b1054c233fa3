// The floating panel and the menu-bar item with the real coordinator on the X server, without a
// window manager and under openbox (ui.RecordingPanelIntegrationTest.openbox): a start from a
// picker's flow that counts down, records, pauses, resumes and stops from the panel's buttons,
// clicked through the server where the panel lies on top, with the movie decoded afterwards; Cancel
// while it prepares or counts down, which ends the start quietly; a stop that fails (from the
// panel, the menu-bar item or quitting), told with where the recording was kept; a stop that
// captured nothing, told and never reported as success; and a display
// capture that leaves the panel out. The panel sits over one solid window at x 860..1180,
// y 40..280, away from the other tests' windows. Screenshots of the panel go to the test's folder.
#include "ui/overlays/CursorOverlayWindowSet.h"
#include "ui/overlays/OverlayGeometry.h"
#include "ui/overlays/OverlayWindow.h"
#include "ui/panel/FloatingRecordingPanelView.h"
#include "ui/panel/PanelCircleButton.h"
#include "ui/panel/PanelWindows.h"
#include "ui/pickers/StartFlow.h"
#include "ui/shell/QuorvantelisApp.h"

#include "AppTestWindows.h"
#include "MovieFinishFailure.h"
#include "PickerFakes.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "X11TestWindows.h"
#include "platform/desktop/SettingsStore.h"
#include "platform/x11/Compositing.h"
#include "platform/x11/ScreenGrabber.h"
#include "platform/x11/ShareableContentProvider.h"
#include "platform/x11/X11Connection.h"
#include "recording/RecordingCoordinator.h"
#include "services/ErrorReporter.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

using namespace qv;
using namespace qv::ui;
using qv::test::waitUntil;
using Kind = RecordingState::Kind;

// Runs the panel, the menu-bar item and a real coordinator against a live X server, and judges
// them by state changes, alerts, files and pixels. The fixture wires the controllers to the
// coordinator and gathers states and panel texts in vectors that tests search later. A start goes
// through StartFlow and the CoordinatorStarts adapter, or straight to a coordinator where the
// picker's flow is not the subject. Since start() returns before its flow has ended, tests wait on
// conditions before they check, and teardown stops what still records before the coordinator is
// destroyed.
constexpr uint32_t kBlue = 0x2050C0;
// In screen pixels from the top left. A movie of this area has its origin here, so the screen
// point (960, 140) is (100, 100) in the movie; the decoding tests depend on that shift.
const QRect kArea(860, 40, 320, 240);

// The coordinator as the pickers see it.
class CoordinatorStarts : public RecordingStartCoordinator {
public:
    explicit CoordinatorStarts(RecordingCoordinator& coordinator)
        : m_c(coordinator)
    {
    }
    void beginStartupTrace(const std::string& source) override { m_c.beginStartupTrace(source); }
    void markStartupEvent(const std::string& name) override { m_c.markStartupEvent(name); }
    void cancelStartupTrace(const std::string& reason) override { m_c.cancelStartupTrace(reason); }
    void prewarmShareableContent() override { m_c.prewarmShareableContent(); }
    void prewarmCamera(const std::optional<std::string>& name) override { m_c.prewarmCamera(name); }
    void stopPrewarmedCamera() override { m_c.stopPrewarmedCamera(); }
    bool canPrepare() const override { return m_c.canPrepare(); }
    // Not a coroutine itself: it moves both arguments on and hands back the coordinator's own
    // task, whose bool tells the flow whether the preparation succeeded.
    QCoro::Task<bool> prepareRecording(
        RecordingMode mode, RecordingConfiguration configuration) override
    {
        return m_c.prepareRecordingAttempt(std::move(mode), std::move(configuration));
    }
    QCoro::Task<bool> startRecording() override { return m_c.startRecordingAttempt(); }
    std::optional<RecordingConfiguration> configuration() const override
    {
        return m_c.configuration();
    }
    std::weak_ptr<iOSDeviceRecordingDelegate> iOSDeviceDelegate() const override
    {
        return m_c.iOSDeviceDelegate();
    }
    // The one override that reaches no coordinator: the flow may call it, with no effect here.
    void hideFloatingCameraHead() override { }

private:
    // A plain reference, so the coordinator must outlive the calls made through the adapter. The
    // fixture resets the coordinator in TearDown, after which the adapter must not be used.
    RecordingCoordinator& m_c;
};

// A folder that does not exist gives an empty list, where directory_iterator would throw; the
// tests that expect no file need this, as nothing may have made the folder. Subfolders are listed
// but not entered, and the order is unspecified.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path());
    return files;
}

class RecordingPanelIntegration : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip returns here with x and coordinator still null. TearDown runs all the same, which
        // is why it tests both before using them.
        if (!qv::test::haveX11())
            GTEST_SKIP() << "no X server (DISPLAY unset)";
        // Points the shared store at this test's own folder before the coordinator is built, so
        // that what a test sets there, such as enableCustomCursor, stays apart from the other
        // tests. TearDown calls it again without a folder.
        platform::SettingsStore::resetShared(dir / "settings");
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        x = std::make_unique<qv::test::X11TestWindows>();
        // Another application's window: a display recording leaves this process's own out.
        x->create(kArea.x(), kArea.y(), kArea.width(), kArea.height(), kBlue,
            { .wmInstance = "qvother", .wmClass = "QvOther", .pid = 0 });

        // The controls fill the windows that the coordinator is constructed with, and can be
        // attached to it only once it exists, so these steps have to stay in this order.
        RecordingWindows windows;
        controls.fill(windows);
        coordinator = std::make_unique<RecordingCoordinator>(windows);
        controls.attach(*coordinator);
        starts = std::make_shared<CoordinatorStarts>(*coordinator);
        // The states are kept as they are signalled because some are passed through quickly: a
        // test can wait for idle and then still find completed in the list.
        QObject::connect(coordinator.get(), &RecordingCoordinator::recordingStateChanged,
            [this](const RecordingState& state) { states.push_back(state.kind()); });
        // Texts are noted as they change, so sawText can find a countdown text that has since been
        // replaced. The panel is looked up on each signal, as there may be none yet.
        QObject::connect(
            controls.panel.get(), &FloatingRecordingPanelController::stateChanged, [this] {
                if (auto* view = controls.panel->panel())
                    texts.push_back(view->statusText().toStdString());
            });
        // The flag latches: once the item has shown a recording it stays true, even after the item
        // is gone.
        QObject::connect(controls.statusBar.get(), &StatusBarController::stateChanged,
            [this] { statusBarShown |= controls.statusBar->isRecording(); });

        // The panel centred over the solid window, listed as a window manager would list it.
        QWidget where;
        where.setGeometry(kArea.x() + 40, kArea.y() + 100, 240, 60);
        // The widget is never shown and just carries a geometry: x from 900, y from 140, 240 by
        // 60, with its centre at (1020, 170). It has to be stored before the panel is placed by
        // it.
        controls.panel->storePosition(&where);
        // The panel may not exist yet when this call returns, so the next line waits for it. The
        // adoption below needs its window id, and view() cannot be used before then.
        controls.panel->prewarmPanel();
        ASSERT_TRUE(waitUntil([&] { return controls.panel->panel() != nullptr; }));
        x->adopt(static_cast<uint32_t>(view().winId()));
    }
    // Takes things down in the order they depend on each other. A test that failed midway may have
    // left a recording running, so it is stopped and idle is awaited before the coordinator goes.
    // The alert presenter is set through a static call and would outlast the fixture's fakes, so
    // it is cleared as well.
    void TearDown() override
    {
        if (coordinator && coordinator->canStop())
            qv::test::runTask(coordinator->stopRecording());
        if (coordinator)
            waitUntil([&] { return coordinator->recordingState().kind() == Kind::idle; });
        // Undoes SetUp's adopt while the panel, and with it the window id, still exists.
        if (x && controls.panel->panel())
            x->release(static_cast<uint32_t>(view().winId()));
        coordinator.reset();
        ErrorReporter::setAlertPresenter(nullptr);
        platform::SettingsStore::resetShared();
    }

    // Dereferences without a check, so it is valid only once SetUp has waited for the panel.
    FloatingRecordingPanelView& view() { return *controls.panel->panel(); }
    // Clicks one of the panel's buttons through the server, once the panel is on top there.
    void click(const QWidget& button)
    {
        // The button's centre is mapped anew on each try, so a panel that is still moving or
        // changing width is clicked where it lies at that moment. The first try that reports
        // success ends the wait.
        EXPECT_TRUE(waitUntil([&] {
            return qv::test::clickOnTop(*x, static_cast<uint32_t>(view().winId()),
                button.mapToGlobal(button.rect().center()));
        })) << button.toolTip().toStdString()
            << " lies under something else";
    }

    // Describes an H.264 recording of kArea, without system audio, on the first display listed;
    // that list must not be empty, as front() is undefined on an empty one. The display is loaded
    // again on each call.
    RecordingConfiguration configuration(int countdown)
    {
        platform::ShareableDisplay display
            = platform::ShareableContentProvider::load().displays.front();
        // An area is given from the display's bottom left.
        const double fromBottom = display.frame.height - kArea.y() - kArea.height();
        // On a display 1080 high, fromBottom is 1080 - 40 - 240 = 800: the area's lower edge, at y
        // 280 from the top, lies 800 above the display's bottom. Passing kArea.y() unflipped would
        // record another part of the screen.
        RecordingConfiguration c(
            RecordingMode::screenArea(
                display, platform::Rect(kArea.x(), fromBottom, kArea.width(), kArea.height())),
            dir / "out");
        c.frameRate = 30;
        c.encoder = VideoEncoder::h264;
        c.recordSystemAudio = false;
        c.preventSleep = false;
        c.countdown = countdown;
        return c;
    }

    // Starts as a picker does: the panel in its starting state, then prepare and start.
    void start(int countdown)
    {
        StartFlow flow;
        // The fakes' alerts stand where the flow would show real ones, so an alert raised during a
        // start is written to fakes.log, which the tests expect to stay empty.
        flow.services = { starts, controls.startingPanel(), fakes.alerts };
        flow.traceSource = "display";
        flow.cancelReason = "displayStartFailed";
        const auto config = configuration(countdown);
        // Captured by value, because the flow may call this after start() has returned and its
        // locals are gone.
        flow.buildConfiguration = [config] { return config; };
        flow.handOver = [this] { controls.panel->showStarting(*starts); };
        // Set when the start succeeds, while flowFinished is set when the flow ends in either way.
        // After a cancel the first must be false and the second true.
        flow.onStarted = [this](const RecordingConfiguration&) { flowStarted = true; };
        // A coroutine lambda called at once. The flow and the flag are parameters, not captures,
        // because parameters live in the coroutine's frame while captures would die with the
        // temporary lambda. The returned task is dropped: a QCoro task starts at once and runs on
        // without its Task object, so start() returns at the first suspension and the tests wait
        // for the flag.
        [](StartFlow flow, bool& finished) -> QCoro::Task<> {
            co_await StartFlow::run(std::move(flow));
            finished = true;
        }(std::move(flow), flowFinished);
    }

    void screenshot(const char* name)
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        // Leaves a margin of 12 pixels around the panel. The grab is from the whole screen, not
        // the widget, so it shows what really lies there, including the background around the
        // panel.
        const QRect at = view().frameGeometry().adjusted(-12, -12, 12, 12);
        screen->grabWindow(0, at.x(), at.y(), at.width(), at.height())
            .save(QString::fromStdString(qv::test::outputFile(name).string()));
    }

    // Records with `recorder` until pictures are written, stops it with `stop` while the disk
    // fills, and checks that the user was told, in one alert, with where the movie was kept.
    void expectAFailedStopIsTold(RecordingCoordinator& recorder, const std::function<void()>& stop)
    {
        // The check below demands exactly one alert, and a test may call this helper twice on the
        // same fakes, so earlier calls are dropped first.
        fakes.log->calls.clear();
        ErrorReporter::setAlertPresenter(fakes.alerts);
        const auto c = configuration(0);
        qv::test::runTask(recorder.prepareRecording(c.mode, c));
        qv::test::runTask(recorder.startRecording());
        ASSERT_EQ(recorder.recordingState().kind(), Kind::recording);
        // Copied while the recording runs, because the path is still needed after the end, for the
        // alert's text and for the file on disk.
        const auto movie = recorder.mediaWriter()->outputURL();
        ASSERT_TRUE(movie);
        ASSERT_TRUE(waitUntil(
            [&] { return recorder.frameStatistics().written >= 5; }, std::chrono::seconds(20)));

        // Put in place only once pictures are written, so that preparing and recording go
        // undisturbed and it is the finish that fails. It has to exist before stop() is called;
        // applied() is checked later, so that an alert with some other cause does not pass for
        // this one.
        qv::test::MovieFinishFailure fullDisk(recorder);
        stop();
        ASSERT_TRUE(waitUntil(
            [&] {
                // The alert and the return to idle may come in either order, so the wait needs
                // both.
                return !fakes.log->calls.empty() && recorder.recordingState().kind() == Kind::idle;
            },
            std::chrono::seconds(30)));
        EXPECT_TRUE(fullDisk.applied());
        // Asserted, not merely expected, because front() on the next line needs an entry.
        ASSERT_EQ(fakes.log->calls.size(), 1u);
        const std::string& told = fakes.log->calls.front();
        // With position 0, rfind can match only at the very start, so this tests a prefix. The
        // text that follows, the failure's own reason, is left open, and the ending is checked
        // separately.
        EXPECT_EQ(
            told.rfind("alert Error Stopping Recording | Failed to write recording file: ", 0), 0u)
            << told;
        // In the default (warning) style: nothing follows the message, " | critical" would.
        EXPECT_TRUE(told.ends_with(
            "\n\nWhat was recorded before the failure was saved to " + movie->string() + "."))
            << told;
        EXPECT_TRUE(std::filesystem::exists(*movie)) << "what reached the disk is kept";
    }

    // Compares whole texts, not parts, so the caller must give the label exactly as the panel
    // shows it.
    bool sawText(const std::string& text) const
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // Declared first and so destroyed last: the folder outlives the members below that may still
    // have files in it.
    qv::test::TempDir dir;
    std::unique_ptr<qv::test::X11TestWindows> x;
    qv::test::PickerFakes fakes;
    // Created together with the fixture, before SetUp and even in a test that is then skipped. It
    // is declared before the coordinator, so it is also destroyed after it.
    PanelWindows controls = PanelWindows::create();
    std::unique_ptr<RecordingCoordinator> coordinator;
    std::shared_ptr<CoordinatorStarts> starts;
    std::vector<Kind> states;
    std::vector<std::string> texts;
    bool statusBarShown = false;
    bool flowFinished = false;
    bool flowStarted = false;
};

TEST_F(RecordingPanelIntegration, CountsDownRecordsPausesResumesAndStopsFromThePanel)
{
    start(2);
    // The checks up to the screenshot need the panel in its starting look, which lasts only until
    // the countdown is over, so nothing slow belongs between this wait and them.
    ASSERT_TRUE(waitUntil([&] { return sawText("Rec in 1"); }, std::chrono::seconds(20)));
    EXPECT_TRUE(view().isVisible());
    EXPECT_GT(view().width(), 220) << "the starting text needs more than the usual bar";
    // Shown centred where the area's panel was; the text's changes since kept its right edge
    // (and its buttons) in place, so the point still lies on it, at its middle height.
    const QRect shown = view().geometry();
    const QPoint stored(kArea.x() + 160, kArea.y() + 130);
    EXPECT_EQ(shown.y() + shown.height() / 2, stored.y());
    EXPECT_LE(shown.x(), stored.x());
    EXPECT_GE(shown.x() + shown.width(), stored.x());
    screenshot("panel-starting.png");

    ASSERT_TRUE(waitUntil([&] { return flowFinished; }, std::chrono::seconds(20)));
    ASSERT_EQ(coordinator->recordingState().kind(), Kind::recording);
    // A message is streamed only when its check fails, so front() is never reached with an empty
    // list.
    EXPECT_TRUE(fakes.log->calls.empty()) << "no alert: " << fakes.log->calls.front();
    EXPECT_FALSE(controls.panel->isStarting());
    ASSERT_NE(controls.statusBar->statusItem(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return view().statusText() == QStringLiteral("00:01"); }));

    click(*view().pauseButton());
    // The coordinator and the panel change one after the other, so both must agree before the
    // button's symbol and the dot's colour are read.
    ASSERT_TRUE(waitUntil([&] { return coordinator->isPaused() && controls.panel->isPaused(); }));
    ASSERT_TRUE(waitUntil([&] { return controls.statusBar->isPaused(); }));
    EXPECT_EQ(view().pauseButton()->symbol(), QStringLiteral("play.fill"));
    EXPECT_EQ(view().dotColor(), FloatingRecordingPanelView::pausedYellow());
    screenshot("panel-paused.png");

    click(*view().pauseButton());
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isPaused() && !controls.panel->isPaused(); }));
    ASSERT_TRUE(waitUntil(
        [&] { return coordinator->frameStatistics().written >= 20; }, std::chrono::seconds(20)));
    // Noted while the panel still shows, since Stop hides it. It tells which part of the movie to
    // search for the panel further down, so the panel must not move between here and the click.
    const QRect panelOnScreen = view().geometry();

    click(*view().stopButton());
    // Idle is the state that lasts. Completed is passed on the way there, so it is looked up in
    // the collected states and not in the current one.
    ASSERT_TRUE(waitUntil([&] { return coordinator->recordingState().kind() == Kind::idle; },
        std::chrono::seconds(30)));
    EXPECT_NE(std::find(states.begin(), states.end(), Kind::completed), states.end());
    ASSERT_TRUE(
        waitUntil([&] { return !view().isVisible() && !controls.statusBar->statusItem(); }));

    const auto files = filesIn(dir / "out");
    const auto movie = std::find_if(files.begin(), files.end(),
        [](const std::filesystem::path& p) { return p.extension() == ".mov"; });
    ASSERT_NE(movie, files.end());
    const std::string probe = qv::test::probeJson(*movie, true);
    EXPECT_NE(probe.find("\"codec_name\": \"h264\""), std::string::npos) << probe;
    // 320 is kArea's width, so a picture has one pixel per screen pixel, which the crop below
    // relies on.
    EXPECT_NE(probe.find("\"width\": 320"), std::string::npos);

    // Where the panel sat, the movie shows the window beneath it.
    const QRect inMovie = panelOnScreen.translated(-kArea.topLeft())
                              .intersected(QRect(0, 0, kArea.width(), kArea.height()));
    // Decodes just the panel's place in each picture, three bytes a pixel. A panel at (900, 140)
    // of 240 by 60, for example, gives crop=240:60:40:100.
    const auto decoded
        = qv::test::runProgram({ "ffmpeg", "-v", "error", "-i", movie->string(), "-vf",
            "crop=" + std::to_string(inMovie.width()) + ":" + std::to_string(inMovie.height()) + ":"
                + std::to_string(inMovie.x()) + ":" + std::to_string(inMovie.y()) + ",format=rgb24",
            "-f", "rawvideo", "-" });
    ASSERT_EQ(decoded.exitCode, 0);
    ASSERT_FALSE(decoded.output.empty());
    int far = 0;
    std::string first;
    // Walks through the pictures as one run of pixels, without splitting them, as it does not
    // matter in which of them a stray pixel lies.
    for (size_t i = 0; i + 2 < decoded.output.size(); i += 3) {
        const auto px = reinterpret_cast<const unsigned char*>(decoded.output.data() + i);
        // The codec is lossy, so each channel may be off by 24 from the window's 32, 80, 192: a
        // red of 56 still passes and one of 57 counts as foreign.
        if (std::abs(px[0] - 0x20) > 24 || std::abs(px[1] - 0x50) > 24
            || std::abs(px[2] - 0xC0) > 24) {
            // The counter is 0 only at the first hit, so the text keeps that one, with the pixel's
            // index counted across the decoded pictures.
            if (!far++)
                first = std::to_string(i / 3) + ": " + std::to_string(px[0]) + ","
                    + std::to_string(px[1]) + "," + std::to_string(px[2]);
        }
    }
    EXPECT_EQ(far, 0) << "pixels of the panel in the recording, the first at " << first;
}

TEST_F(RecordingPanelIntegration, ACancelWhilePreparingOrCountingDownStartsNothingAndSaysNothing)
{
    // Both rounds share one coordinator and one panel, so the second also shows that a cancelled
    // start leaves them able to start again.
    for (bool whilePreparing : { true, false }) {
        SCOPED_TRACE(whilePreparing ? "while preparing" : "during the countdown");
        // These are reset by hand because both rounds use the same fixture. statusBarShown and the
        // alert log are not: they must stay untouched through both rounds.
        flowFinished = flowStarted = false;
        states.clear();
        start(whilePreparing ? 0 : 3);
        if (whilePreparing) {
            // The panel's Cancel, from the moment the preparation runs.
            ASSERT_TRUE(
                waitUntil([&] { return coordinator->recordingState().kind() == Kind::preparing; }));
            // Done by direct calls and not by a click, as the preparing state could be over before
            // a click has come through the server.
            coordinator->cancelPreparation();
            controls.panel->hide();
        } else {
            ASSERT_TRUE(waitUntil([&] { return sawText("Rec in 3"); }, std::chrono::seconds(20)));
            // During the countdown the coordinator is prepared but not yet recording. The panel's
            // stop button acts as Cancel in this state, as its tooltip says.
            ASSERT_EQ(coordinator->recordingState().kind(), Kind::ready);
            EXPECT_EQ(view().stopButton()->toolTip(), QStringLiteral("Cancel"));
            click(*view().stopButton());
        }

        ASSERT_TRUE(waitUntil([&] { return flowFinished; }, std::chrono::seconds(20)));
        EXPECT_FALSE(flowStarted) << "the start was reported as a success";
        EXPECT_EQ(coordinator->recordingState().kind(), Kind::idle);
        EXPECT_EQ(std::find(states.begin(), states.end(), Kind::recording), states.end());
        EXPECT_FALSE(statusBarShown);
        ASSERT_TRUE(waitUntil([&] { return !view().isVisible(); }));
        EXPECT_FALSE(controls.panel->isRecording());
        EXPECT_TRUE(fakes.log->calls.empty()) << "no alert: " << fakes.log->calls.front();
        EXPECT_TRUE(filesIn(dir / "out").empty());
    }
}

TEST_F(RecordingPanelIntegration, AStopThatFailsFromThePanelOrTheMenuIsToldWithWhereItWasKept)
{
    {
        SCOPED_TRACE("the panel's Stop");
        // QTest delivers this click to the button itself and not through the server, so it works
        // whatever lies above the panel.
        expectAFailedStopIsTold(
            *coordinator, [&] { QTest::mouseClick(view().stopButton(), Qt::LeftButton); });
        EXPECT_TRUE(waitUntil([&] { return !view().isVisible(); }));
    }
    {
        SCOPED_TRACE("the menu-bar item's Stop Recording");
        expectAFailedStopIsTold(*coordinator, [&] {
            controls.statusBar->statusBarButtonClicked();
            QMenu* menu = controls.statusBar->menu();
            // A failed ASSERT leaves only this lambda. The helper carries on without a stop, and
            // its own wait for the alert then fails.
            ASSERT_TRUE(menu);
            // The item is chosen by its place, so Stop Recording has to stay the first entry of
            // the menu. Triggering an action from code does not close the menu, hence the close()
            // after it.
            menu->actions().at(0)->trigger();
            menu->close();
        });
        EXPECT_TRUE(waitUntil([&] { return !controls.statusBar->statusItem(); }));
    }
}

// A window recording that captured nothing (its window minimized all along, a colour background,
// no sound) is told from the panel's Stop and from the menu-bar item's, and neither says it
// stopped successfully.
TEST_F(RecordingPanelIntegration, AStopThatCapturedNothingIsToldAndNeverReportedAsSuccess)
{
    ErrorReporter::setAlertPresenter(fakes.alerts);
    const struct {
        const char* way;
        std::function<void()> stop;
    } ways[] = {
        { "the panel's Stop", [&] { QTest::mouseClick(view().stopButton(), Qt::LeftButton); } },
        { "the menu-bar item's Stop Recording",
            [&] {
                controls.statusBar->statusBarButtonClicked();
                QMenu* menu = controls.statusBar->menu();
                ASSERT_TRUE(menu);
                menu->actions().at(0)->trigger();
                menu->close();
            } },
    };
    // A folder of its own, shared by both rounds: each must leave it empty, so a file from the
    // first would also fail the second.
    const std::filesystem::path out = dir / "nothing";
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        // A new window for each round, since the round unmaps it. At x 1300 it lies clear of the
        // blue window, which ends at 1180.
        const uint32_t id = x->create(1300, 320, 64, 64, 0x808080,
            { .wmInstance = "qvother", .wmClass = "QvOther", .pid = 0 });
        // The new window may not be listed at once, so the list is loaded again until it is. The
        // entry is copied out, because the list is a temporary that dies with the loop.
        std::optional<platform::ShareableWindow> window;
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& w : platform::ShareableContentProvider::load().windows)
                if (w.windowID == id)
                    window = w;
            return window.has_value();
        }));
        RecordingConfiguration c(RecordingMode::window(*window), out);
        c.frameRate = 30;
        c.encoder = VideoEncoder::h264;
        c.recordSystemAudio = false;
        c.backgroundColor = BackgroundType::black;
        c.preventSleep = false;
        qv::test::runTask(coordinator->prepareRecording(c.mode, c));
        // Unmapped between prepare and start: the preparation gets a window that is on screen, and
        // the recording never has a picture of it. The sync comes before the start so that the
        // request is not left waiting in the connection's buffer.
        xcb_unmap_window(x->connection(), id);
        x->sync();
        qv::test::runTask(coordinator->startRecording());
        ASSERT_EQ(coordinator->recordingState().kind(), Kind::recording);

        fakes.log->calls.clear();
        // The capture spans the stop and the wait, as the output may come late. GoogleTest allows
        // one capture at a time, so it has to be ended before an ASSERT may return; that is why
        // the wait's result is kept and asserted afterwards.
        testing::internal::CaptureStdout();
        way.stop();
        const bool ended = waitUntil(
            [&] {
                return !fakes.log->calls.empty()
                    && coordinator->recordingState().kind() == Kind::idle;
            },
            std::chrono::seconds(30));
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended) << printed;
        // Compares the whole list, so a second alert fails the test as surely as a wrong text.
        EXPECT_EQ(fakes.log->calls,
            (std::vector<std::string> { "alert Error Stopping Recording | Failed to write "
                                        "recording file: Nothing was captured: no picture and "
                                        "no sound. No file was kept." }));
        EXPECT_EQ(printed.find("Recording stopped successfully"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("Recording saved"), std::string::npos) << printed;
        EXPECT_TRUE(filesIn(out).empty());
        EXPECT_TRUE(waitUntil([&] { return !view().isVisible(); }));
        // Also keeps the rounds apart: the next one must not find this round's item still there.
        EXPECT_TRUE(waitUntil([&] { return !controls.statusBar->statusItem(); }));
    }
}

// Quitting finishes a running recording first; when that fails the user is told before the
// application goes.
TEST_F(RecordingPanelIntegration, QuittingDuringARecordingWhoseFinishFailsTellsWhereItWasKept)
{
    // The application brings its own coordinator and windows; the fixture's coordinator stays idle
    // in this test. The helper sets the alert presenter after launch, so the fakes receive the
    // alert even if launching has set another.
    ui::QuorvantelisApp app;
    ASSERT_TRUE(app.launch({}));
    expectAFailedStopIsTold(app.recordingCoordinator(), [&] { app.requestQuit(false); });
}

TEST_F(RecordingPanelIntegration, DisplayCaptureLeavesThePanelOut)
{
    // The coordinator is idle here and no movie is made: the test grabs single pictures of the
    // display itself.
    controls.panel->show(*coordinator);
    ASSERT_TRUE(waitUntil([&] { return view().isVisible(); }));
    view().raise();
    x->sync();

    const QRect at = view().geometry();
    // Counts the grabbed pixels of the panel's place that are not the window beneath it.
    QColor firstOther;
    // Gives -1 when there is no picture, which satisfies neither the check for 0 nor the one for
    // more than half, so a failed grab cannot pass as a result.
    auto pixelsNotBlue = [&] {
        const auto display = platform::ShareableContentProvider::load().displays.front();
        // Both exclusion lists are empty, so nothing here names the panel: if it is missing from
        // the picture, its own mark kept it out.
        platform::ScreenGrabber grabber(platform::ContentFilter::displayExcluding(display, {}, {}));
        platform::StreamConfiguration config;
        config.showsCursor = false;
        // This rectangle is given from the top left, unlike the area in configuration(). The
        // output has the same size, so nothing is scaled and the colours stay exact.
        config.sourceRect = platform::Rect(at.x(), at.y(), at.width(), at.height());
        config.width = at.width();
        config.height = at.height();
        const auto frame = grabber.grab(config);
        if (!frame)
            return -1;
        int count = 0;
        for (int y = 0; y < frame->pixels->height(); ++y)
            for (int px = 0; px < frame->pixels->width(); ++px) {
                // Four bytes a pixel, in the order blue, green, red: C0 50 20 is put together as
                // 0x2050C0. No codec is involved, so the comparison allows no tolerance.
                const uint8_t* p = frame->pixels->row(y) + px * 4;
                if (((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]) != kBlue) {
                    if (!count)
                        firstOther = QColor(p[2], p[1], p[0]);
                    ++count;
                }
            }
        return count;
    };
    // Drawn, so a capture that kept the panel would show it.
    ASSERT_TRUE(waitUntil([&] {
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, at.x(), at.y(), at.width(), at.height())
                                 .toImage();
        // The window beneath has a blue of 192, so a value under 100 in the middle means that the
        // darker panel is drawn over it.
        return shown.pixelColor(shown.width() / 2, shown.height() / 2).blue() < 100;
    }));
    // What captures see of the server: the panel listed on screen, with its mark.
    ASSERT_TRUE(waitUntil([&] {
        platform::ShareableContentOptions options;
        options.onScreenWindowsOnly = true;
        for (const auto& w : platform::ShareableContentProvider::load(options).windows)
            if (w.windowID == static_cast<uint32_t>(view().winId()))
                return w.isKeptOutOfCapture;
        return false;
    }));
    EXPECT_EQ(pixelsNotBlue(), 0) << "the panel's place shows " << firstOther.name().toStdString();

    platform::X11Connection connection;
    // The counter-check: the same grab with the mark off must show the panel, which proves that
    // the 0 above came from the mark. For a panel of 240 by 60, more than 7200 of its 14400 pixels
    // have to differ.
    platform::setWindowKeptOutOfCapture(connection, static_cast<uint32_t>(view().winId()), false);
    EXPECT_TRUE(waitUntil([&] { return pixelsNotBlue() > at.width() * at.height() / 2; }))
        << "without its mark the panel shows";
    // Puts the mark back, so the panel is left as the test found it.
    platform::setWindowKeptOutOfCapture(connection, static_cast<uint32_t>(view().winId()), true);
    controls.panel->hide();
}

// The magnifier, shown where the pointer is over Stop, lies beneath the panel: the server stacks
// it lower and shows the panel's own Stop there.
TEST_F(RecordingPanelIntegration, TheMagnifierLiesBeneathThePanel)
{
    controls.panel->show(*coordinator);
    ASSERT_TRUE(waitUntil([&] { return view().isVisible(); }));
    view().raise();
    x->sync();
    const QWidget& stop = *view().stopButton();
    const QRect stopRect(stop.mapToGlobal(QPoint(0, 0)), stop.size());
    const auto shownAtStop = [&] {
        // Brought to one format because QImage's comparison treats pictures of different formats
        // as different, whatever they show.
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, stopRect.x(), stopRect.y(), stopRect.width(), stopRect.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    QImage alone;
    ASSERT_TRUE(waitUntil([&] {
        // Taken anew on each try, so what remains is the picture in which the panel was seen
        // drawn. It is the reference for the last check, so it has to be taken before the
        // magnifier exists.
        alone = shownAtStop();
        return alone.pixelColor(1, alone.height() / 2).blue() < 100;
    })) << "the panel is not drawn";

    // The magnifier's bottom edge (its frame, over the window beneath enlarged) lies below the
    // panel, over the desktop: once it shows there, the magnifier is on screen.
    const QPoint pointer = stopRect.center();
    // With Stop centred at y 170, for example, this point is at y 342, beyond the blue window's
    // end at 280.
    const QPoint edge(pointer.x(), pointer.y() + 172);
    const auto shownAtEdge = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, edge.x(), edge.y(), 1, 1)
            .toImage()
            .pixelColor(0, 0);
    };
    // Read before the magnifier is shown; the wait below looks for a change from this colour.
    const QColor desktop = shownAtEdge();
    CursorOverlayWindowSet overlays;
    overlays.setMagnifierVisible(true);
    // The event is handed to the overlays directly, so the server's pointer does not move. The
    // position has to be converted first, as the overlays use coordinates of their own.
    overlays.mouseEvent(MouseEventType::mouseMoved,
        OverlayGeometry::fromScreen(QPointF(pointer), QGuiApplication::primaryScreen()->geometry()),
        false);
    OverlayWindow& magnifier = overlays.magnifierWindow();
    ASSERT_TRUE(waitUntil([&] { return shownAtEdge() != desktop; })) << "no magnifier";
    x->sync();
    // The server lists the root's children from bottom to top, so a higher index lies nearer the
    // top. A window manager may have put a window inside a frame, so its top-level ancestor is
    // searched for. The result is -1 when the reply fails or the window is not listed; the reply
    // belongs to the caller and is freed here.
    const auto stackedAt = [&](uint32_t window) {
        auto* tree = xcb_query_tree_reply(
            x->connection(), xcb_query_tree(x->connection(), x->root()), nullptr);
        int at = -1;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                if (children[i] == x->topLevelOf(window))
                    at = i;
            std::free(tree);
        }
        return at;
    };
    const int magnifierAt = stackedAt(static_cast<uint32_t>(magnifier.winId()));
    const int panelAt = stackedAt(static_cast<uint32_t>(view().winId()));
    // Needed before the comparison, since a magnifier that was not found, at -1, would count as
    // lying beneath. A panel that was not found fails the comparison by itself.
    ASSERT_GE(magnifierAt, 0);
    EXPECT_LT(magnifierAt, panelAt) << "the magnifier lies above the panel";
    // The magnifier shows blue there (the window beneath, enlarged): the panel's Stop does not.
    EXPECT_EQ(shownAtStop(), alone) << "Stop is covered";
    controls.panel->hide();
}

// Without a compositor the live overlays record no darker than they look blended: the highlight
// at rest (its outer ring black at 0.3) and the drawn cursor's click ripple (black at 0.5, the
// stored colour's default) over the blue window, in every decoded picture of an area recording.
TEST_F(RecordingPanelIntegration, OverlaysRecordNoDarkerThanTheyLookBlended)
{
    if (platform::hasCompositingManager())
        GTEST_SKIP() << "a compositing manager blends the overlays";
    struct Case {
        const char* overlay;
        bool customCursor;
        bool click;
    };
    for (const Case& look : { Case { "the highlight at rest", false, false },
             Case { "the drawn cursor's ripple", true, true } }) {
        SCOPED_TRACE(look.overlay);
        // Written before the overlays and the recorder are made, so the value is in place whenever
        // they read it.
        platform::SettingsStore::shared().setValue(
            QStringLiteral("enableCustomCursor"), look.customCursor);
        // A recorder of its own that gets the live cursor overlays and none of the fixture's
        // controls.
        RecordingWindows windows;
        windows.cursorOverlay = std::make_shared<CursorOverlayWindowSet>();
        RecordingCoordinator recorder(windows);
        auto c = configuration(0);
        c.highlightCursor = true;
        qv::test::runTask(recorder.prepareRecording(c.mode, c));
        qv::test::runTask(recorder.startRecording());
        ASSERT_EQ(recorder.recordingState().kind(), Kind::recording);
        const auto movie = recorder.mediaWriter()->outputURL();
        ASSERT_TRUE(movie);
        // The pointer over the blue window, 100 pixels into the area.
        const QPoint pointer = kArea.topLeft() + QPoint(100, 100);
        // Moves the server's real pointer, to (960, 140) on the screen, so that the overlay
        // follows it as it would follow a user's.
        xcb_test_fake_input(x->connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x->root(),
            int16_t(pointer.x()), int16_t(pointer.y()), 0);
        x->sync();
        const auto written = [&] { return recorder.frameStatistics().written; };
        EXPECT_TRUE(waitUntil([&] {
            const auto shown = qv::test::viewableWindowTitled(*x, "Mouse Pointer");
            return shown && shown->frame.contains(pointer);
        })) << "no overlay at the pointer";
        if (look.click) {
            // Button 1 is pressed and released where the pointer already is. Without the release
            // the server would go on holding the button down for whatever comes next.
            xcb_test_fake_input(
                x->connection(), XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(
                x->connection(), XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            x->sync();
            EXPECT_TRUE(waitUntil([&] {
                return qv::test::viewableWindowTitled(*x, "Ripple Effect").has_value();
            })) << "no ripple";
        }
        // Counted from when the overlay is known to be on screen, so the next 20 pictures are
        // taken with it up; those written earlier do not count.
        const auto from = written();
        ASSERT_TRUE(waitUntil([&] { return written() >= from + 20; }, std::chrono::seconds(30)));
        qv::test::runTask(recorder.stopRecording());
        ASSERT_TRUE(waitUntil([&] { return recorder.recordingState().kind() == Kind::idle; },
            std::chrono::seconds(30)));

        // Every picture: the blue window blended with black at 0.5 keeps a channel of 96. The
        // pointer's own square is left out: the pointer and the drawn cursor are opaque.
        const auto decoded = qv::test::runProgram({ "ffmpeg", "-v", "error", "-i", movie->string(),
            "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-" });
        ASSERT_EQ(decoded.exitCode, 0);
        const int width = kArea.width();
        // 320 * 240 * 3 = 230400 bytes a picture, so the 20 required make 4608000.
        const size_t frameBytes = size_t(width) * kArea.height() * 3;
        ASSERT_GE(decoded.output.size() / frameBytes, 20u);
        // The pointer is at (100, 100) in the movie, and this covers 76 to 123 in both directions.
        const QRect cursorSquare(QPoint(100 - 24, 100 - 24), QSize(48, 48));
        int framesWithOverlay = 0;
        int dark = 0;
        int darkFrames = 0;
        for (size_t frame = 0; frame + frameBytes <= decoded.output.size(); frame += frameBytes) {
            int drawn = 0;
            int darkHere = 0;
            for (int i = 0; i < width * kArea.height(); ++i) {
                const auto* px
                    = reinterpret_cast<const unsigned char*>(decoded.output.data() + frame) + i * 3;
                // Turns the pixel's index into its place: index 24420 is x 100, y 76, which lies
                // in the square and is skipped.
                if (cursorSquare.contains(i % width, i / width))
                    continue;
                drawn += std::abs(px[0] - 0x20) > 24 || std::abs(px[1] - 0x50) > 24
                    || std::abs(px[2] - 0xC0) > 24;
                // The largest channel is taken, because the window's red of 32 is dark by itself.
                // Its blue of 192 becomes 134 under black at 0.3 and 96 at 0.5, so a limit of 80
                // leaves 16 for coding loss, while an overlay recorded as solid black falls far
                // below it.
                darkHere += std::max({ px[0], px[1], px[2] }) < 80;
            }
            // More than 50 changed pixels are asked for, so that a few strays from the coding do
            // not pass for an overlay.
            framesWithOverlay += drawn > 50;
            dark += darkHere;
            darkFrames += darkHere > 0;
        }
        // Without this the next check would prove nothing, since a movie in which the overlay
        // never appears has no dark pixels either.
        EXPECT_GT(framesWithOverlay, 0) << "the overlay is in no picture";
        EXPECT_EQ(dark, 0) << "dark pixels in " << darkFrames << " of "
                           << decoded.output.size() / frameBytes << " pictures";
    }
}

} // namespace

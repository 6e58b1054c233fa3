// The application (a QuorvantelisApp in this process) on the X server with the synthetic camera
// on, without a window manager and (as ui.CameraHeadAndBarDuringRecordingIntegrationTest.openbox)
// under openbox: the camera head is never on screen while a recording runs, when Record comes
// within the 400 ms the bar waits before it shows the head, on a fresh bar and on one that came
// back; and a second launch during a recording or during the area selection brings neither the
// bar nor the head over them (the area control panel comes forward instead); once nothing
// records, the head comes back beside the bar, whether the bar stayed or came back.
#include "recording/RecordingCoordinator.h"
#include "ui/overlays/FloatingCameraHeadController.h"
#include "ui/pickers/AreaSelectorView.h"
#include "ui/shell/ModeButton.h"
#include "ui/shell/ModeSelectionView.h"
#include "ui/shell/QuorvantelisApp.h"

#include "AppTestSettings.h"
#include "RecorderDesktopTest.h"
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "platform/camera/CameraDirectory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace qv;
using qv::test::waitUntil;
using Mode = ui::ModeSelectionView::RecordingMode;
using Kind = RecordingState::Kind;

constexpr uint8_t kEscape = 9;

class CameraHeadAndBarDuringRecordingIntegrationTest : public test::RecorderDesktopTest {
protected:
    void SetUp() override
    {
        RecorderDesktopTest::SetUp();
        if (IsSkipped())
            return;
        ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        test::useAppTestRecordingSettings(home / "out");
        platform::CameraDirectory::setSyntheticCameraEnabled(true);
        platform::SettingsStore::shared().setValue(QStringLiteral("recordCamera"), true);
    }
    void TearDown() override
    {
        running.reset();
        head().hide();
        head().waitUntilIdle();
        platform::CameraDirectory::setSyntheticCameraEnabled(false);
        RecorderDesktopTest::TearDown();
    }

    static ui::FloatingCameraHeadController& head()
    {
        return ui::FloatingCameraHeadController::shared();
    }
    // The head on screen, or on its way there (a session waiting for its first picture).
    static bool headUnderWay() { return head().isVisible() || head().currentDeviceID(); }
    ui::ModeSelectionView& bar() const
    {
        return *app.mainWindow()->findChild<ui::ModeSelectionView*>();
    }
    bool barShown() const { return app.mainWindow() && app.mainWindow()->isVisible(); }
    RecordingCoordinator& coordinator() const { return app.recordingCoordinator(); }

    // From a start on: records until a second's pictures are written, well past the bar's
    // 400 ms and the camera's first picture, watching for the head all along; then stops.
    void recordWatchingForTheHead(const char* when)
    {
        bool headSeen = false;
        ASSERT_TRUE(waitUntil(
            [&] {
                headSeen |= headUnderWay();
                return coordinator().frameStatistics().written >= 30;
            },
            std::chrono::seconds(60)))
            << when;
        EXPECT_FALSE(headSeen) << when << ": the camera head came during the recording";
        EXPECT_FALSE(headUnderWay()) << when;
        runStop();
    }
    void runStop()
    {
        test::runTask(coordinator().stopRecording());
        ASSERT_TRUE(waitUntil([&] { return coordinator().recordingState().kind() == Kind::idle; },
            std::chrono::seconds(60)));
    }

    std::optional<ui::QuorvantelisApp> running;
    ui::QuorvantelisApp& app = running.emplace();
};

} // namespace

// Record pressed in the same turn as the bar appears (well within its 400 ms): at launch, and on
// the bar brought back after the recording.
TEST_F(CameraHeadAndBarDuringRecordingIntegrationTest, RecordWithin400MsOfTheBarNeverShowsTheHead)
{
    ASSERT_TRUE(app.launch({}));
    ASSERT_TRUE(barShown());
    bar().startRecording();
    ASSERT_TRUE(waitUntil(
        [&] { return coordinator().recordingState().isRecording(); }, std::chrono::seconds(30)));
    ASSERT_NO_FATAL_FAILURE(recordWatchingForTheHead("at launch"));

    test::useAppTestRecordingSettings(home / "out-again");
    app.reopen(); // where a tray keeps the bar away, as a second launch brings it
    ASSERT_TRUE(waitUntil([&] { return barShown(); }, std::chrono::seconds(30)));
    bar().startRecording();
    ASSERT_TRUE(waitUntil(
        [&] { return coordinator().recordingState().isRecording(); }, std::chrono::seconds(30)));
    ASSERT_NO_FATAL_FAILURE(recordWatchingForTheHead("on the bar that came back"));
}

// Once nothing records, the head comes back beside the bar: the bar a second launch brought
// back during the recording, which stays on screen, and the bar that comes back by itself at
// the end.
TEST_F(CameraHeadAndBarDuringRecordingIntegrationTest, TheHeadComesBackBesideTheBarAfterARecording)
{
    ASSERT_TRUE(app.launch({}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    for (bool barBroughtBack : { true, false }) {
        SCOPED_TRACE(barBroughtBack ? "the bar stayed" : "the bar came back at the end");
        test::useAppTestRecordingSettings(home / (barBroughtBack ? "out-stayed" : "out-back"));
        ASSERT_TRUE(waitUntil([&] { return head().isVisible(); }, std::chrono::seconds(30)))
            << "the head shows beside the bar";
        bar().startRecording();
        ASSERT_TRUE(waitUntil([&] { return coordinator().recordingState().isRecording(); },
            std::chrono::seconds(30)));
        if (barBroughtBack) {
            app.reopen();
            ASSERT_TRUE(barShown());
        }
        ASSERT_NO_FATAL_FAILURE(recordWatchingForTheHead("during the recording"));
        ASSERT_TRUE(waitUntil([&] { return barShown(); }, std::chrono::seconds(30)));
        EXPECT_TRUE(waitUntil([&] { return head().isVisible(); }, std::chrono::seconds(30)))
            << "no head beside the bar after the recording";
        ASSERT_TRUE(head().window());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(head().window()));
        // Beside the bar: just above or below it, over its middle.
        const QRect square = head().window()->frameGeometry();
        const QRect bar = app.mainWindow()->frameGeometry();
        EXPECT_LT(std::abs(square.center().x() - bar.center().x()), bar.width() / 2);
        EXPECT_LT(
            std::min(std::abs(square.bottom() - bar.top()), std::abs(square.top() - bar.bottom())),
            60)
            << "head at " << square.x() << ", " << square.y() << "; bar at " << bar.x() << ", "
            << bar.y();
    }
}

TEST_F(CameraHeadAndBarDuringRecordingIntegrationTest, ASecondLaunchLeavesARecordingAndTheAreaAlone)
{
    ASSERT_TRUE(app.launch({}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    ASSERT_TRUE(waitUntil([&] { return head().isVisible(); }, std::chrono::seconds(30)))
        << "the head shows beside the bar";

    // During a display recording.
    bar().startRecording();
    ASSERT_TRUE(waitUntil(
        [&] { return coordinator().recordingState().isRecording(); }, std::chrono::seconds(30)));
    ASSERT_FALSE(barShown());
    ASSERT_FALSE(headUnderWay());
    // A second launch brings the bar back (the recording leaves it out), never the head.
    app.reopen();
    EXPECT_FALSE(headUnderWay());
    ASSERT_NO_FATAL_FAILURE(recordWatchingForTheHead("after a second launch"));

    // During the area selection.
    app.reopen();
    ASSERT_TRUE(waitUntil([&] { return barShown(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    QAbstractButton* areaMode = bar().modeButton(Mode::area);
    input->click(areaMode->mapToGlobal(areaMode->rect().center()));
    QPointer<ui::AreaSelectorView> area;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<ui::AreaSelectorView*>(top); view && view->isVisible())
                area = view;
        return area != nullptr;
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area));
    ASSERT_FALSE(barShown());
    app.reopen();
    EXPECT_FALSE(barShown()) << "a second launch brought the bar over the area selection";
    EXPECT_TRUE(area->isVisible());
    // Past the 400 ms a bar would wait before its head.
    bool waited = false;
    QTimer::singleShot(450, [&] { waited = true; });
    ASSERT_TRUE(waitUntil([&] { return waited; }));
    EXPECT_FALSE(headUnderWay()) << "the head came over the area selection";

    ASSERT_TRUE(waitUntil([&] { return desktop->focus() == static_cast<uint32_t>(area->winId()); }))
        << "the area selection has the keyboard";
    input->key(kEscape);
    EXPECT_TRUE(waitUntil([&] { return !area || !area->isVisible(); }));
}

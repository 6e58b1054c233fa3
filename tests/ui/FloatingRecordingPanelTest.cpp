// The floating recording panel on the offscreen platform: its texts, labels and colours in each
// state, its size and place, the count kept while a window prewarms it during a recording, and
// what its buttons do with a real (idle) coordinator.
#include "ui/panel/FloatingRecordingPanelController.h"
#include "ui/panel/FloatingRecordingPanelView.h"
#include "ui/panel/PanelCircleButton.h"

#include "PickerFakes.h"
#include "TestSupport.h"
#include "WindowShadowCheck.h"
#include "recording/RecordingCoordinator.h"

#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ui;
using qv::test::waitUntil;

namespace {

class FloatingRecordingPanelTest : public testing::Test {
protected:
    FloatingRecordingPanelTest() { panel.attachCoordinator(&coordinator); }

    // Runs what the panel posted to the event loop so far.
    static void drain()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    FloatingRecordingPanelView& view()
    {
        drain();
        return *panel.panel();
    }

    test::PickerFakes fakes;
    RecordingCoordinator coordinator;
    FloatingRecordingPanelController panel;
};

TEST(FloatingRecordingPanelViewText, FormatsWholeMinutesAndSeconds)
{
    const std::pair<double, const char*> cases[] = { { 0, "00:00" }, { 59.9, "00:59" },
        { 61, "01:01" }, { 3600, "60:00" }, { 6000, "100:00" } };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FloatingRecordingPanelView::formatDuration(seconds).toStdString(), text)
            << seconds;
}

TEST_F(FloatingRecordingPanelTest, ShowsEachStateWithItsTextsLabelsAndColours)
{
    struct Case {
        const char* name;
        std::function<void()> enter;
        const char* text;
        const char *pauseSymbol, *pauseHelp, *stopHelp;
        bool pauseEnabled;
        QColor dot;
    };
    const QColor red = FloatingRecordingPanelView::recordingRed();
    const QColor yellow = FloatingRecordingPanelView::pausedYellow();
    const Case cases[] = {
        { "starting", [&] { panel.showStarting(*fakes.coordinator); }, "Starting...", "pause.fill",
            "Pause", "Cancel", false, red },
        { "counting down", [&] { panel.updateStartingCountdown(3); }, "Rec in 3", "pause.fill",
            "Pause", "Cancel", false, red },
        { "countdown below zero", [&] { panel.updateStartingCountdown(-3); }, "Starting...",
            "pause.fill", "Pause", "Cancel", false, red },
        { "recording", [&] { panel.show(coordinator); }, "00:00", "pause.fill", "Pause",
            "Stop Recording", true, red },
        { "paused", [&] { panel.setPaused(true); }, "00:00", "play.fill", "Resume",
            "Stop Recording", true, yellow },
        { "resumed", [&] { panel.setPaused(false); }, "00:00", "pause.fill", "Pause",
            "Stop Recording", true, red },
    };
    for (const auto& c : cases) {
        c.enter();
        auto& v = view();
        EXPECT_EQ(v.statusLabel()->text().toStdString(), c.text) << c.name;
        EXPECT_EQ(v.pauseButton()->symbol().toStdString(), c.pauseSymbol) << c.name;
        EXPECT_EQ(v.pauseButton()->toolTip().toStdString(), c.pauseHelp) << c.name;
        EXPECT_EQ(v.stopButton()->toolTip().toStdString(), c.stopHelp) << c.name;
        EXPECT_EQ(v.pauseButton()->isEnabled(), c.pauseEnabled) << c.name;
        EXPECT_EQ(v.dotColor(), c.dot) << c.name;
        EXPECT_TRUE(v.isVisible()) << c.name;
        // The paint shows it: the dot's centre and the pause button's plate.
        const QImage image = v.grab().toImage();
        const QPoint dotCentre
            = v.findChild<QWidget*>(QStringLiteral("statusDot"))->geometry().center();
        const QColor painted = image.pixelColor(dotCentre);
        EXPECT_NEAR(painted.red(), c.dot.red(), 3) << c.name;
        EXPECT_NEAR(painted.green(), c.dot.green(), 3) << c.name;
    }
}

TEST_F(FloatingRecordingPanelTest, IsSizedToItsContentInEveryState)
{
    panel.showStarting(*fakes.coordinator);
    for (int countdown : { 0, 3, 10 }) {
        panel.updateStartingCountdown(countdown);
        auto& v = view();
        QLabel& label = *v.statusLabel();
        const int textWidth = label.fontMetrics().horizontalAdvance(label.text());
        EXPECT_GE(label.width(), textWidth) << countdown;
        // Nothing is cut: the stop button lies inside the bar with its padding.
        EXPECT_LE(v.stopButton()->geometry().right() + 1 + 16, v.width()) << countdown;
        EXPECT_GE(label.width(), 92);
        EXPECT_EQ(v.size(), v.sizeHint().expandedTo(v.minimumSize()));
    }
    panel.show(coordinator);
    auto& v = view();
    EXPECT_EQ(v.size(), QSize(220, 50)) << "the recording state fits the usual bar";
}

TEST_F(FloatingRecordingPanelTest, CentresOnTheStoredWindowElseTheTopRightCorner)
{
    panel.show(coordinator);
    auto& v = view();
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(v.pos(), QPoint(visible.right() + 1 - 220 - 20, visible.top() + 20));

    QWidget window;
    window.setGeometry(100, 200, 480, 56);
    panel.storePosition(&window);
    panel.storePosition(nullptr); // keeps the stored point
    panel.hide();
    panel.show(coordinator);
    drain();
    EXPECT_EQ(v.geometry(), QRect(230, 203, 220, 50));
}

// The text changes width ("Starting..." is wider than "Rec in 3" and the count): the buttons
// stay where the user aims, from the first text to the running count.
TEST_F(FloatingRecordingPanelTest, KeepsItsButtonsInPlaceWhileItsTextChanges)
{
    QWidget window;
    window.setGeometry(300, 300, 480, 56);
    panel.storePosition(&window);
    panel.showStarting(*fakes.coordinator);
    auto& v = view();
    const auto placeOf = [&v](QWidget* button) {
        return QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    };
    const QRect stop = placeOf(v.stopButton());
    const QRect pause = placeOf(v.pauseButton());
    const std::pair<const char*, std::function<void()>> steps[] = {
        { "counting down", [&] { panel.updateStartingCountdown(3); } },
        { "counting down from 10", [&] { panel.updateStartingCountdown(10); } },
        { "starting again", [&] { panel.updateStartingCountdown(0); } },
        { "recording", [&] { panel.show(coordinator); } },
        { "paused", [&] { panel.setPaused(true); } },
    };
    for (const auto& [name, step] : steps) {
        step();
        drain();
        EXPECT_EQ(placeOf(v.stopButton()), stop) << name;
        EXPECT_EQ(placeOf(v.pauseButton()), pause) << name;
    }
    EXPECT_EQ(v.width(), 220) << "the running bar is the usual width";
}

// Under a compositing manager the bar casts its shadow (black at 0.3, 5 down) into transparent
// margins; the bar and its buttons stay where they were, and so does the bar's place on screen.
TEST_F(FloatingRecordingPanelTest, CastsItsShadowAroundTheSameBar)
{
    panel.show(coordinator);
    auto& v = view();
    const auto placeOf
        = [&v](const QRect& local) { return QRect(v.mapToGlobal(local.topLeft()), local.size()); };
    const QRect bar = placeOf(v.rect());
    const QRect stop = placeOf(v.stopButton()->geometry());
    EXPECT_EQ(v.shadowMargins(), QMargins());

    v.setShadowed(true);
    drain();
    EXPECT_EQ(v.shadowMargins(), QMargins(15, 10, 15, 20));
    EXPECT_EQ(v.size(), QSize(250, 80));
    EXPECT_EQ(placeOf(v.barRect()), bar);
    EXPECT_EQ(placeOf(v.stopButton()->geometry()), stop);

    const QRect inside = v.barRect();
    const QImage picture = test::expectShadowAround(v, inside, "panel-shadow");
    const QColor plate = picture.pixelColor(inside.left() + 30, inside.center().y());
    EXPECT_GE(plate.alpha(), 234) << "the bar itself";
    EXPECT_NEAR(plate.red(), 46, 10);

    // Placed again, the bar (not the shadow's margins) keeps its inset from the corner.
    panel.hide();
    panel.show(coordinator);
    drain();
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(
        placeOf(v.barRect()).topLeft(), QPoint(visible.right() + 1 - 220 - 20, visible.top() + 20));

    v.setShadowed(false);
    EXPECT_EQ(v.size(), QSize(220, 50));
    EXPECT_EQ(v.barRect(), v.rect());
}

// The main window and the selectors prewarm the panel when they appear, which may be while a
// recording runs: the panel keeps counting and stays paused.
TEST_F(FloatingRecordingPanelTest, PrewarmLeavesAPanelInUseAlone)
{
    panel.prewarmPanel();
    drain();
    ASSERT_NE(panel.panel(), nullptr);
    EXPECT_FALSE(panel.panel()->isVisible());

    panel.show(coordinator);
    ASSERT_TRUE(waitUntil([&] { return panel.recordingDuration() >= 1; }));
    panel.setPaused(true);
    drain();
    const double counted = panel.recordingDuration();
    panel.prewarmPanel();
    drain();
    EXPECT_TRUE(panel.isPaused());
    EXPECT_EQ(panel.recordingDuration(), counted);
    EXPECT_TRUE(panel.isRecording());
    EXPECT_TRUE(panel.panel()->isVisible());
    EXPECT_EQ(view().statusLabel()->text(), FloatingRecordingPanelView::formatDuration(counted));

    panel.hide();
    drain();
    EXPECT_TRUE(panel.isPaused()) << "hiding keeps the pause flag until the next use";
    panel.prewarmPanel();
    drain();
    EXPECT_FALSE(panel.isPaused());
    EXPECT_EQ(panel.recordingDuration(), 0);
}

TEST_F(FloatingRecordingPanelTest, CountsWholeSecondsOnlyWhileNotPaused)
{
    panel.show(coordinator);
    ASSERT_TRUE(waitUntil([&] { return panel.recordingDuration() >= 1; }));
    panel.setPaused(true);
    drain();
    const double atPause = panel.recordingDuration();
    // The count stands still while paused: the clock is stopped, not just ignored.
    EXPECT_FALSE(waitUntil(
        [&] { return panel.recordingDuration() > atPause; }, std::chrono::milliseconds(1500)));
    panel.setPaused(false);
    panel.setPaused(false); // twice in a row leaves one clock
    ASSERT_TRUE(waitUntil([&] { return panel.recordingDuration() > atPause; }));
    EXPECT_EQ(panel.recordingDuration(), atPause + 1);
}

TEST_F(FloatingRecordingPanelTest, ButtonsActOnTheCoordinatorOnlyWhileItIsHeld)
{
    // Starting: pause does nothing; stop cancels the preparation and hides the panel.
    panel.showStarting(*fakes.coordinator);
    auto& v = view();
    QTest::mouseClick(v.pauseButton(), Qt::LeftButton);
    drain();
    EXPECT_TRUE(panel.isStarting());
    QTest::mouseClick(v.stopButton(), Qt::LeftButton);
    drain();
    EXPECT_FALSE(panel.isRecording());
    EXPECT_FALSE(v.isVisible());

    // An idle coordinator refuses to pause: the panel keeps its running look.
    panel.show(coordinator);
    drain();
    QTest::mouseClick(v.pauseButton(), Qt::LeftButton);
    drain();
    EXPECT_FALSE(panel.isPaused());
    EXPECT_EQ(v.pauseButton()->symbol(), QStringLiteral("pause.fill"));

    // While held, the idle coordinator refuses both and the panel says so; after hide() the
    // coordinator is gone and the buttons reach nothing.
    testing::internal::CaptureStdout();
    panel.stopRecording();
    panel.togglePause();
    drain();
    const std::string whileHeld = testing::internal::GetCapturedStdout();
    EXPECT_NE(whileHeld.find("❌ Error stopping recording: "), std::string::npos) << whileHeld;
    EXPECT_NE(whileHeld.find("❌ Error toggling pause: "), std::string::npos) << whileHeld;
    panel.hide();
    drain();
    testing::internal::CaptureStdout();
    panel.stopRecording();
    panel.togglePause();
    drain();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(panel.isPaused());
    EXPECT_EQ(coordinator.recordingState().kind(), RecordingState::Kind::idle);
}

} // namespace

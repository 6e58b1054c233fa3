// The menu-bar item on the offscreen platform: its title, the menu a click opens in each pause
// state, a new recording starting from a clean slate, and the item's life across show and hide.
// An idle coordinator refuses pause and stop, which shows what the menu does with a refusal.
#include "ui/panel/StatusBarController.h"

#include "TestSupport.h"
#include "recording/RecordingCoordinator.h"
#include "services/ErrorReporter.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::ui;

namespace {

struct RecordedAlerts : AlertPresenter {
    std::vector<std::string> alerts;
    void showAlert(const std::string& title, const std::string& message, AlertStyle) override
    {
        alerts.push_back(title + " | " + message);
    }
    bool showConfirmation(
        const std::string&, const std::string&, const std::string&, const std::string&) override
    {
        return false;
    }
};

class StatusBarControllerTest : public testing::Test {
protected:
    void SetUp() override { ErrorReporter::setAlertPresenter(alerts); }
    void TearDown() override { ErrorReporter::setAlertPresenter(nullptr); }

    static void drain()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    std::vector<std::string> menuTitles()
    {
        item.statusBarButtonClicked();
        std::vector<std::string> titles;
        if (QMenu* menu = item.menu())
            for (QAction* action : menu->actions())
                titles.push_back(action->text().toStdString());
        return titles;
    }

    std::shared_ptr<RecordedAlerts> alerts = std::make_shared<RecordedAlerts>();
    RecordingCoordinator coordinator;
    StatusBarController item;
};

TEST_F(StatusBarControllerTest, ClickOffersStopAndPauseOrResumeAsReported)
{
    item.showRecordingControls(coordinator);
    drain();
    const std::pair<bool, const char*> cases[] = { { false, "Pause Recording" },
        { true, "Resume Recording" }, { false, "Pause Recording" } };
    for (const auto& [paused, second] : cases) {
        item.updatePauseState(paused);
        drain();
        EXPECT_EQ(menuTitles(), (std::vector<std::string> { "Stop Recording", second }));
        // Each click builds its own menu; once closed, the item holds none.
        item.menu()->close();
        drain();
        EXPECT_EQ(item.menu(), nullptr);
    }
}

TEST_F(StatusBarControllerTest, TitleFollowsTheReportedTimeAndTheIconNeverChanges)
{
    item.showRecordingControls(coordinator);
    drain();
    ASSERT_NE(item.statusItem(), nullptr);
    const qint64 icon = item.statusItem()->icon().cacheKey();
    EXPECT_EQ(item.statusItem()->toolTip(), QStringLiteral("⏺ 00:00"));
    item.updateDuration("01:05");
    item.updatePauseState(true);
    drain();
    EXPECT_EQ(item.statusItem()->toolTip(), QStringLiteral("⏺ 01:05"));
    EXPECT_EQ(item.statusItem()->icon().cacheKey(), icon);
}

// A recording stopped while paused used to leave the next one offering "Resume Recording",
// which the coordinator refuses.
TEST_F(StatusBarControllerTest, ANewRecordingStartsNotPausedAtZero)
{
    item.showRecordingControls(coordinator);
    item.updateDuration("03:10");
    item.updatePauseState(true);
    item.hideRecordingControls();
    drain();
    EXPECT_EQ(item.statusItem(), nullptr);

    item.showRecordingControls(coordinator);
    drain();
    EXPECT_FALSE(item.isPaused());
    EXPECT_EQ(item.statusItem()->toolTip(), QStringLiteral("⏺ 00:00"));
    EXPECT_EQ(menuTitles()[1], "Pause Recording");
    item.menu()->close();
}

TEST_F(StatusBarControllerTest, ShowAndHideKeepOneItemAtMost)
{
    item.showRecordingControls(coordinator);
    item.hideRecordingControls();
    drain();
    EXPECT_EQ(item.statusItem(), nullptr) << "a hide queued after a show removes its item";

    item.showRecordingControls(coordinator);
    drain();
    QSystemTrayIcon* first = item.statusItem();
    item.showRecordingControls(coordinator);
    drain();
    EXPECT_EQ(item.statusItem(), first);
    item.hideRecordingControls();
    drain();
    EXPECT_FALSE(item.isRecording());
    EXPECT_EQ(item.statusItem(), nullptr);
}

TEST_F(StatusBarControllerTest, RefusedStopIsShownAndRefusedPauseOnlyLogged)
{
    item.showRecordingControls(coordinator);
    drain();
    menuTitles();
    item.menu()->actions().at(1)->trigger(); // "Pause Recording" on an idle coordinator
    drain();
    EXPECT_FALSE(item.isPaused());
    EXPECT_TRUE(alerts->alerts.empty());

    menuTitles();
    item.menu()->actions().at(0)->trigger(); // "Stop Recording"
    ASSERT_TRUE(qv::test::waitUntil([&] { return !alerts->alerts.empty(); }));
    EXPECT_EQ(alerts->alerts.front(),
        "Error Stopping Recording | Invalid recording configuration: Cannot stop recording in current state");
    EXPECT_NE(item.statusItem(), nullptr) << "the coordinator, not the menu, hides the item";

    // Without a coordinator the entries only log.
    item.hideRecordingControls();
    drain();
    menuTitles();
    item.menu()->actions().at(0)->trigger();
    drain();
    EXPECT_EQ(alerts->alerts.size(), 1u);
    item.menu()->close();
}

} // namespace

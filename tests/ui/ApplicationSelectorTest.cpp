/*
 * Checks how the windows on screen become a list of applications to pick from per display, first
 * in the view model's grouping function alone, then in a shown view driven by mouse clicks. Both
 * tests use the same two displays side by side, so a window's x decides where its application is
 * listed. The view gets its content from a backend that returns a fixed snapshot, and the fixture
 * points home and settings at a temporary directory before the view is built.
 */
#include "ui/pickers/ApplicationSelectorView.h"
#include "ui/pickers/ApplicationSelectorViewModel.h"

#include "TestSupport.h"
#include "platform/desktop/SettingsStore.h"

#include <QAbstractButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using qv::platform::Rect;
using qv::platform::ShareableApplication;
using qv::platform::ShareableContentSnapshot;
using qv::platform::ShareableDisplay;
using qv::platform::ShareableWindow;
using qv::ui::ApplicationSelectorView;
using qv::ui::ApplicationSelectorViewModel;

namespace {

const ShareableDisplay kFive { 9305, "five", Rect(0, 0, 1920, 1080) };
const ShareableDisplay kThree { 9303, "three", Rect(1920, 0, 1920, 1080) };

ShareableWindow windowOf(const std::string& id, const std::string& name, Rect frame)
{
    ShareableWindow w;
    w.frame = frame;
    w.owningApplication = ShareableApplication { id, name, 1, {} };
    return w;
}

std::vector<std::string> namesOf(const std::vector<ShareableApplication>& apps)
{
    std::vector<std::string> names;
    for (const auto& a : apps)
        names.push_back(a.applicationName);
    return names;
}

// The groups come back in the order of content.displays, with one even for a display without
// windows. Beta's frame spans x 1900 to 2000 and so crosses the border at 1920, which puts it in
// both groups. Zeta has two windows on the first display but is listed once. As alpha comes before
// Beta, case doesn't count in the sort: by character code the capitals would go first.
TEST(ApplicationGrouping, ByDisplayOnceEachSortedByNameWithoutOursOrTheNameless)
{
    ShareableContentSnapshot content;
    content.displays
        = { kFive, kThree, ShareableDisplay { 9309, "empty", Rect(0, 2000, 100, 100) } };
    content.windows = { windowOf("org.zeta", "Zeta", Rect(10, 10, 100, 100)),
        windowOf("org.alpha", "alpha", Rect(10, 10, 100, 100)),
        windowOf("org.beta", "Beta", Rect(1900, 10, 100, 100)),
        windowOf("org.zeta", "Zeta", Rect(300, 10, 100, 100)),
        windowOf("com.quorvantelis.app", "quorvantelis", Rect(10, 10, 100, 100)),
        windowOf("org.blank", "", Rect(10, 10, 100, 100)) };
    ShareableWindow orphan;
    orphan.frame = Rect(10, 10, 100, 100);
    content.windows.push_back(orphan);
    const auto grouping = ApplicationSelectorViewModel::group(content, "com.quorvantelis.app");
    ASSERT_EQ(grouping.size(), 3u);
    EXPECT_EQ(namesOf(grouping[0].second), (std::vector<std::string> { "alpha", "Beta", "Zeta" }));
    EXPECT_EQ(namesOf(grouping[1].second), (std::vector<std::string> { "Beta" }));
    EXPECT_TRUE(grouping[2].second.empty());
}

class ApplicationSelectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        // Reopens the shared store in this test's own directory, because settings saved elsewhere
        // could change the resolution and frame rate printed below.
        qv::platform::SettingsStore::resetShared(home / "settings");
    }
    ApplicationSelectorViewModel::Backend backend()
    {
        ApplicationSelectorViewModel::Backend b;
        b.ownBundleIdentifier = "com.quorvantelis.app";
        b.loadContent = [] {
            ShareableContentSnapshot content;
            content.displays = { kFive, kThree };
            content.windows = { windowOf("org.a", "A", Rect(10, 10, 100, 100)),
                windowOf("org.b", "B", Rect(400, 10, 100, 100)),
                windowOf("org.c", "C", Rect(2000, 10, 100, 100)) };
            return content;
        };
        return b;
    }
    qv::test::TempDir home;
};

TEST_F(ApplicationSelectorTest, TabsPicksAndStart)
{
    ApplicationSelectorView view(backend());
    view.show();
    auto* tabs = view.findChild<QTabWidget*>(QStringLiteral("displayTabs"));
    ASSERT_TRUE(qv::test::waitUntil([&] { return view.model().isReady() && tabs->count() == 2; }));
    // The snapshot lists 9305 first, yet 9303 gets the first tab.
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Display 9303"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Display 9305"));

    tabs->setCurrentIndex(1);
    // Looked up anew at each call, since the current tab changes below and buttons found earlier
    // would belong to the other one.
    auto cells = [&] {
        auto found
            = tabs->currentWidget()->findChildren<QAbstractButton*>(QStringLiteral("appCell"));
        return std::vector<QAbstractButton*>(found.begin(), found.end());
    };
    ASSERT_EQ(cells().size(), 2u);
    QTest::mouseClick(cells()[0], Qt::LeftButton);
    QTest::mouseClick(cells()[1], Qt::LeftButton);
    EXPECT_EQ(namesOf(view.selectedApps()), (std::vector<std::string> { "A", "B" }));
    EXPECT_TRUE(view.findChild<QAbstractButton*>(QStringLiteral("startButton"))->isEnabled());

    testing::internal::CaptureStdout();
    view.startRecording();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "Starting application recording\nSelected 2 app(s)\nResolution: 1, Frame Rate: 60\n");
    EXPECT_FALSE(view.isVisible());

    view.show();
    // Display 9303 holds only C, at x 2000. A and B are no longer picked here, so the pick that
    // refresh() has to drop is C alone.
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(view.selectedApps().empty());
    QTest::mouseClick(cells()[0], Qt::LeftButton);
    view.refresh();
    EXPECT_TRUE(view.selectedApps().empty());
    EXPECT_FALSE(view.findChild<QAbstractButton*>(QStringLiteral("startButton"))->isEnabled());
}

} // namespace

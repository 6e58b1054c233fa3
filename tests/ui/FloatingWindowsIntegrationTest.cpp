// The recorder's floating windows on the X server, as a user meets them without a window
// manager and (run again as ui.FloatingWindowsIntegrationTest.openbox) under openbox with two
// workspaces.
#include "TestSupport.h"
#include "UseX11BeforeMain.h"
#include "X11Desktop.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace qv;
using qv::test::ForeignWindow;
using qv::test::waitUntil;
using qv::test::X11Desktop;

class FloatingWindowsIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveX11() || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X server";
        desktop = std::make_unique<X11Desktop>();
    }
    void TearDown() override
    {
        if (desktop && desktop->windowManagerRuns())
            desktop->switchToWorkspace(0);
    }

    std::unique_ptr<X11Desktop> desktop;
};

} // namespace

// What the checks of the floating windows rest on: under a window manager a window of one workspace
// leaves the screen when the user switches to another, and comes back with its workspace; without
// one there are no workspaces and every window stays.
TEST_F(FloatingWindowsIntegrationTest, AWindowOfOneWorkspaceLeavesTheScreenOnASwitch)
{
    ForeignWindow other({});
    ASSERT_TRUE(other.waitViewable());
    if (!desktop->windowManagerRuns()) {
        EXPECT_FALSE(desktop->switchToWorkspace(1));
        EXPECT_TRUE(desktop->isViewable(other.id()));
        return;
    }
    ASSERT_GE(desktop->workspaceCount(), 2);
    ASSERT_TRUE(desktop->switchToWorkspace(1));
    EXPECT_TRUE(waitUntil([&] { return !desktop->isViewable(other.id()); }));
    ASSERT_TRUE(desktop->switchToWorkspace(0));
    EXPECT_TRUE(waitUntil([&] { return desktop->isViewable(other.id()); }));
}

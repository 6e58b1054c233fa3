// Screen events from the test's Xvfb: the root window's current desktop. Other test programs may
// change it at any moment, so counts are checked as "at least", and "no longer observed" against
// an observer that still is. The monitors change on a server of the test's own.

#include "DisplayVariable.h"
#include "PrivateXServer.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "platform/x11/ScreenEventWatcher.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace qv::platform;
using qv::test::keepSendingUntil;
using qv::test::waitUntil;

namespace {

struct Counter {
    int count = 0;
    std::function<void()> callback()
    {
        return [this] { ++count; };
    }
};

} // namespace

TEST(ScreenEventWatcher, FollowsTheCurrentDesktopOnTheRootWindow)
{
    if (!qv::test::haveX11())
        GTEST_SKIP() << "no X server (DISPLAY unset)";
    qv::test::X11TestWindows x;
    const uint32_t desktop = x.atom("_NET_CURRENT_DESKTOP");
    auto changeDesktop = [&] {
        const uint32_t zero = 0;
        xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, x.root(), desktop,
            XCB_ATOM_CARDINAL, 32, 1, &zero);
        x.sync();
    };
    Counter changed, alsoChanged;
    auto first = ScreenEventWatcher::observe(ScreenEvent::workspaceChanged, changed.callback());
    auto second
        = ScreenEventWatcher::observe(ScreenEvent::workspaceChanged, alsoChanged.callback());
    ASSERT_TRUE(keepSendingUntil(
        changeDesktop, [&] { return changed.count >= 1 && alsoChanged.count >= 1; }));
    first.reset();
    const int before = changed.count;
    const int alsoBefore = alsoChanged.count;
    changeDesktop();
    ASSERT_TRUE(waitUntil([&] { return alsoChanged.count > alsoBefore; }));
    EXPECT_EQ(changed.count, before);
}

// `xrandr --setmonitor` and `--delmonitor` change only the monitors RandR lists (no RandR event
// comes): each is a change of the screen's parameters all the same.
TEST(ScreenEventWatcher, TellsOfMonitorsAddedAndRemoved)
{
    if (!qv::test::haveX11())
        GTEST_SKIP() << "no X server (DISPLAY unset)";
    qv::test::PrivateXServer server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    qv::test::DisplayVariable onServer(server.name().c_str());
    Counter changed;
    auto observation
        = ScreenEventWatcher::observe(ScreenEvent::screenParametersChanged, changed.callback());
    for (const std::vector<std::string>& change :
        { std::vector<std::string> { "--setmonitor", "Right", "960/254x1080/286+960+0", "none" },
            { "--delmonitor", "Right" } }) {
        SCOPED_TRACE(change.front());
        const int before = changed.count;
        std::vector<std::string> command { "xrandr", "-d", server.name() };
        command.insert(command.end(), change.begin(), change.end());
        ASSERT_EQ(qv::test::runProgram(command).exitCode, 0);
        EXPECT_TRUE(waitUntil([&] { return changed.count > before; }));
    }
}

// Screen events from the test's Xvfb: the root window's current desktop. Other test programs may
// change it at any moment, so counts are checked as "at least", and "no longer observed" against
// an observer that still is.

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

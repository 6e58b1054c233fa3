// The pointer position the cursor sampling reads, on the test X server: where XTest put the
// pointer, in global points from the bottom left of the primary display.
#include "platform/x11/PointerMonitor.h"
#include "platform/x11/X11Connection.h"

#include "TestSupport.h"
#include "X11TestWindows.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace qv::platform;

TEST(PointerLocator, ReportsWhereThePointerIsFromTheBottomLeftOfThePrimaryDisplay)
{
    if (!qv::test::haveX11())
        GTEST_SKIP() << "no X server";
    qv::test::X11TestWindows windows;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(windows.connection())).data;
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    PointerLocator locator;
    struct Case {
        int x, y;
    };
    const Case cases[] = { { 0, 0 }, { width - 1, height - 1 }, { width / 2, 17 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        xcb_test_fake_input(windows.connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME,
            windows.root(), static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), 0);
        windows.sync(); // the server has moved the pointer before the locator asks
        const auto at = locator.location();
        ASSERT_TRUE(at);
        EXPECT_EQ(*at, Point(c.x, height - c.y));
    }
}

TEST(PointerLocator, RefusesADisplayThatCannotBeReached)
{
    const char* own = std::getenv("DISPLAY");
    const std::string restore = own ? own : "";
    ::setenv("DISPLAY", ":65000", 1);
    EXPECT_EQ(qv::test::thrownText<X11Error>([] { PointerLocator {}; }),
        "Cannot connect to the X server :65000");
    if (own)
        ::setenv("DISPLAY", restore.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

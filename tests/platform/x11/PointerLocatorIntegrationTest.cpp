// The pointer position the cursor sampling and the pointer monitor read: where XTest put the
// pointer, in global points from the bottom left of the primary display, on the test X server,
// and on a server of the test's own split into two monitors (RandR monitors made with xrandr
// --setmonitor), with none primary, then one, and with the display a recording names.
#include "platform/x11/PointerMonitor.h"
#include "platform/x11/ShareableContentProvider.h"
#include "platform/x11/X11Connection.h"

#include "DisplayVariable.h"
#include "PrivateXServer.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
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

namespace {

void movePointer(xcb_connection_t* c, int x, int y)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(x),
        static_cast<int16_t>(y), 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

int xrandr(const std::string& display, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), { "xrandr", "-d", display });
    return qv::test::runProgram(arguments).exitCode;
}

} // namespace

// A 720-high first monitor over a 360-high second one on a 1080-high screen, none primary, as
// a session without a desktop environment leaves them: positions are measured from the first
// monitor's bottom left, as the capture measures its rectangle (the display the content lists
// first), not from the screen's. Once the second monitor holds the primary output, a reader
// told to read the displays again measures from it; one given a display measures from that.
TEST(PointerLocator, MeasuresFromTheCapturesDisplayWithSeveralMonitors)
{
    if (!qv::test::haveX11())
        GTEST_SKIP() << "no X server";
    qv::test::PrivateXServer server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    ASSERT_EQ(
        xrandr(server.name(), { "--setmonitor", "Upper", "1920/508x720/190+0+0", "none" }), 0);
    ASSERT_EQ(
        xrandr(server.name(), { "--setmonitor", "Lower", "1920/508x360/95+0+720", "screen" }), 0);
    xcb_connection_t* input = xcb_connect(server.name().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(input));
    qv::test::DisplayVariable onServer(server.name().c_str());

    X11Connection connection;
    auto displays = ShareableContentProvider::displays(connection);
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays.front().name, "Upper") << "the first monitor stands for the primary";
    EXPECT_EQ(GlobalOrigin::of(displays)->frame(), Rect(0, 0, 1920, 720));

    PointerLocator locator;
    std::mutex mutex;
    std::vector<Point> moves;
    PointerMonitor monitor([&](const PointerEvent& event) {
        std::lock_guard lock(mutex);
        if (event.kind == PointerEvent::Kind::move)
            moves.push_back(event.position);
    });
    monitor.start();
    auto movedTo = [&](Point expected) {
        return qv::test::waitUntil([&] {
            std::lock_guard lock(mutex);
            return !moves.empty() && moves.back() == expected;
        });
    };
    movePointer(input, 100, 1079); // the bottom row of the lower monitor
    EXPECT_EQ(locator.location(), Point(100, -359));
    EXPECT_TRUE(movedTo({ 100, -359 })) << "the monitor's moves measure from the same display";
    monitor.stop();

    // The lower monitor holds the screen's output: made primary, it is the origin.
    ASSERT_EQ(xrandr(server.name(), { "--output", "screen", "--primary" }), 0);
    displays = ShareableContentProvider::displays(connection);
    EXPECT_EQ(displays.front().name, "Lower");
    EXPECT_TRUE(displays.front().isPrimary);
    EXPECT_EQ(locator.location(), Point(100, -359)) << "a reader keeps its display until told";
    locator.setOrigin(std::nullopt);
    EXPECT_EQ(locator.location(), Point(100, 1));
    moves.clear();
    monitor.start();
    movePointer(input, 100, 1078);
    EXPECT_TRUE(movedTo({ 100, 2 })) << "a monitor started again reads the displays again";
    monitor.stop();

    // The display a recording's capture measures from, whatever the server says.
    locator.setOrigin(GlobalOrigin(Rect(0, 0, 1920, 720)));
    EXPECT_EQ(locator.location(), Point(100, -358));
    monitor.setOrigin(GlobalOrigin(Rect(0, 0, 1920, 720)));
    moves.clear();
    monitor.start();
    movePointer(input, 100, 1079);
    EXPECT_TRUE(movedTo({ 100, -359 }));
    monitor.stop();
    xcb_disconnect(input);
}

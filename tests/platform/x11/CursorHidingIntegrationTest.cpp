// Hiding the pointer on Xvfb: tokens are counted, each release shows only once the last one
// goes, and a capture that draws the cursor leaves it out while it is hidden. The test's window
// and the pointer live at x 1860..1910, y 1000..1050, away from the other capture tests.

#include "TestSupport.h"
#include "X11TestWindows.h"
#include "platform/x11/CursorHiding.h"
#include "platform/x11/ScreenGrabber.h"
#include "platform/x11/ShareableContentProvider.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace qv::platform;
using qv::test::X11TestWindows;

namespace {

constexpr uint32_t kGreen = 0x00FF00;
const Rect kArea(1860, 1000, 50, 50);

// Pixels of the area that are not the window's green: the cursor's, when one is drawn.
int pixelsNotGreen(ScreenGrabber& grabber)
{
    StreamConfiguration config;
    config.showsCursor = true;
    config.sourceRect = kArea;
    config.width = static_cast<int>(kArea.width);
    config.height = static_cast<int>(kArea.height);
    const auto frame = grabber.grab(config);
    if (!frame)
        return -1;
    int count = 0;
    for (int y = 0; y < config.height; ++y)
        for (int x = 0; x < config.width; ++x) {
            const uint8_t* p = frame->pixels->row(y) + x * 4;
            if (((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]) != kGreen)
                ++count;
        }
    return count;
}

} // namespace

TEST(CursorHiding, CountsItsHidesAndCapturesLeaveTheHiddenCursorOut)
{
    if (!qv::test::haveX11())
        GTEST_SKIP() << "no X server (DISPLAY unset)";
    X11TestWindows windows;
    windows.create(static_cast<int>(kArea.x), static_cast<int>(kArea.y), 50, 50, kGreen);
    xcb_warp_pointer(windows.connection(), XCB_NONE, windows.root(), 0, 0, 0, 0, 1885, 1025);
    windows.sync();
    const auto display = ShareableContentProvider::load().displays.front();
    ScreenGrabber grabber(ContentFilter::displayExcluding(display, {}, {}));
    ASSERT_GT(pixelsNotGreen(grabber), 0) << "the server's cursor is drawn into the picture";

    auto first = CursorHiding::hide();
    ASSERT_TRUE(first);
    auto second = CursorHiding::hide();
    ASSERT_TRUE(second);
    EXPECT_EQ(CursorHiding::hideCount(), 2);
    EXPECT_TRUE(CursorHiding::isHidden());
    EXPECT_EQ(pixelsNotGreen(grabber), 0);

    first.reset(); // another user's hide still holds
    EXPECT_TRUE(CursorHiding::isHidden());
    EXPECT_EQ(pixelsNotGreen(grabber), 0);
    second.reset();
    EXPECT_FALSE(CursorHiding::isHidden());
    EXPECT_EQ(CursorHiding::hideCount(), 0);
    EXPECT_GT(pixelsNotGreen(grabber), 0);
}

// Clicks and moves made with XTest on the test X server reach the controller's handlers
// through the global pointer monitor, as kinds and bottom-left global positions.
#include "recording/CursorOverlayController.h"

#include "TestSupport.h"
#include "X11TestWindows.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <vector>

using namespace qv;

namespace {

struct Click {
    platform::Point position;
    ClickType type;
};

class PointerDriver {
public:
    PointerDriver()
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_windows.connection())).data;
    }
    xcb_connection_t* c() { return m_windows.connection(); }
    int screenHeight() const { return m_screen->height_in_pixels; }
    void move(int x, int y)
    {
        xcb_test_fake_input(c(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_screen->root, x, y, 0);
        m_windows.sync();
    }
    void click(int button)
    {
        xcb_test_fake_input(c(), XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c(), XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        m_windows.sync();
    }
    test::X11TestWindows& windows() { return m_windows; }

private:
    test::X11TestWindows m_windows;
    xcb_screen_t* m_screen = nullptr;
};

class CursorOverlayControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::haveX11())
            GTEST_SKIP() << "no X server";
        controller.setClickThreshold(0); // the filter's own test covers the threshold
        controller.setClickHandler([this](platform::Point p, ClickType t) {
            clicks.push_back({ p, t });
        });
        controller.setCursorMoveHandler([this](platform::Point p) { moves.push_back(p); });
        controller.startMonitoring();
        ASSERT_TRUE(controller.isMonitoring());
    }

    // Moves until the monitor has reported the position, so later presses happen there.
    void moveTo(int x, int y)
    {
        const platform::Point expected { double(x), double(driver.screenHeight() - y) };
        ASSERT_TRUE(test::waitUntil([&] {
            driver.move(x, y);
            return !moves.empty() && moves.back() == expected;
        }));
    }

    CursorOverlayController controller;
    PointerDriver driver;
    std::vector<Click> clicks;
    std::vector<platform::Point> moves;
};

} // namespace

TEST_F(CursorOverlayControllerTest, ReportsClicksByKindAtBottomLeftPositions)
{
    moveTo(120, 40);
    driver.click(1);
    ASSERT_TRUE(test::waitUntil([&] { return clicks.size() == 1; }));
    EXPECT_EQ(clicks[0].type, ClickType::leftClick);
    EXPECT_EQ(clicks[0].position, (platform::Point { 120, double(driver.screenHeight() - 40) }));

    // Scrolling and the middle button are no clicks; the right button is, and it breaks the
    // run of left presses, so the next left press is a single click again.
    driver.click(4);
    driver.click(2);
    driver.click(3);
    driver.click(1);
    ASSERT_TRUE(test::waitUntil([&] { return clicks.size() == 3; }));
    EXPECT_EQ(clicks[1].type, ClickType::rightClick);
    EXPECT_EQ(clicks[2].type, ClickType::leftClick);
}

TEST_F(CursorOverlayControllerTest, DropsPressesOverOurOwnWindows)
{
    const uint32_t own = driver.windows().create(300, 300, 80, 80, 0x336699);
    driver.windows().sync();
    moveTo(340, 340);
    driver.click(1);
    // The monitor handles events in order: once this move is seen, the press was looked at
    // with the pointer still over the window.
    moveTo(341, 341);
    moveTo(20, 20);
    driver.click(3);
    ASSERT_TRUE(test::waitUntil([&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].type, ClickType::rightClick);
    driver.windows().destroy(own);
}

TEST_F(CursorOverlayControllerTest, StopsDeliveringOnStop)
{
    moveTo(60, 60);
    controller.stopMonitoring();
    EXPECT_FALSE(controller.isMonitoring());
    const size_t before = moves.size();
    driver.click(3);
    driver.move(61, 61);
    // A second controller still monitoring shows the events were made and delivered.
    CursorOverlayController witness;
    std::vector<platform::Point> seen;
    witness.setCursorMoveHandler([&](platform::Point p) { seen.push_back(p); });
    witness.startMonitoring();
    ASSERT_TRUE(test::waitUntil([&] {
        driver.move(62, 62);
        return !seen.empty();
    }));
    EXPECT_EQ(moves.size(), before);
    EXPECT_TRUE(clicks.empty());
}

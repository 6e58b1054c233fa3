// Clicks and moves made with XTest on the test X server reach the controller's handlers and its
// overlay windows through the global pointer monitor, as kinds and bottom-left global positions;
// nothing made over a window of our own does.
#include "recording/CursorOverlayController.h"
#include "recording/CursorOverlayWindows.h"

#include "TestSupport.h"
#include "X11TestWindows.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <QRect>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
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

// The overlay windows as the controller drives them: each event it hands them.
class EventLog : public CursorOverlayWindows {
public:
    struct Seen {
        MouseEventType type;
        platform::Point position;
    };
    std::vector<Seen> events;

    void setHighlightVisible(bool) override { }
    void setMagnifierVisible(bool) override { }
    void configureCustomCursor(
        std::optional<CursorStyle>, double, bool, bool, bool, std::optional<CodableColor>) override
    {
    }
    void monitoringStarted() override { }
    void monitoringStopped() override { }
    void mouseEvent(MouseEventType type, platform::Point position, bool) override
    {
        events.push_back({ type, position });
    }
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

    // Nothing reached the overlays, the move handler or the click handler where `over` holds.
    void expectNothingToldOver(const std::function<bool(platform::Point)>& over)
    {
        for (const auto& e : overlays->events)
            EXPECT_FALSE(over(e.position)) << "event " << int(e.type) << " over our window";
        EXPECT_TRUE(std::none_of(moves.begin(), moves.end(), over)) << "a move told";
        EXPECT_TRUE(std::none_of(clicks.begin(), clicks.end(), [&](const Click& click) {
            return over(click.position);
        })) << "a click told";
    }

    std::shared_ptr<EventLog> overlays = std::make_shared<EventLog>();
    CursorOverlayController controller { overlays };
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

TEST_F(CursorOverlayControllerTest, EventsOverOurOwnWindowsReachNeitherTheOverlaysNorTheHandlers)
{
    struct Case {
        const char* window;
        int pid; // -1: this process
        bool reaches;
    };
    for (const Case& c : { Case { "ours", -1, false }, Case { "another program's", 1, true } }) {
        SCOPED_TRACE(c.window);
        test::X11TestWindows::Options options;
        options.pid = c.pid;
        const QRect area(300, 300, 80, 80);
        const uint32_t window = driver.windows().create(
            area.x(), area.y(), area.width(), area.height(), 0x336699, options);
        driver.windows().sync();
        moveTo(25, 25);
        overlays->events.clear();
        moves.clear();
        clicks.clear();
        const auto over = [&](platform::Point p) {
            return area.contains(int(p.x), driver.screenHeight() - int(p.y));
        };
        const auto seenThere = [&](MouseEventType type) {
            return std::any_of(overlays->events.begin(), overlays->events.end(),
                [&](const EventLog::Seen& e) { return e.type == type && over(e.position); });
        };
        // A move onto the window, a press, a drag, a release and a scroll there: over another
        // program's window each is seen before the next is made (a button state read late
        // would make the drag a plain move).
        const auto fake = [&](uint8_t type, uint8_t detail) {
            xcb_test_fake_input(driver.c(), type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            driver.windows().sync();
        };
        const std::pair<std::function<void()>, MouseEventType> steps[] = {
            { [&] { driver.move(340, 340); }, MouseEventType::mouseMoved },
            { [&] { fake(XCB_BUTTON_PRESS, 1); }, MouseEventType::leftMouseDown },
            { [&] { driver.move(345, 345); }, MouseEventType::leftMouseDragged },
            { [&] { fake(XCB_BUTTON_RELEASE, 1); }, MouseEventType::leftMouseUp },
            { [&] { driver.click(4); }, MouseEventType::scrollWheel },
        };
        for (const auto& [make, kind] : steps) {
            make();
            if (c.reaches) {
                EXPECT_TRUE(test::waitUntil([&] { return seenThere(kind); }))
                    << "event " << int(kind);
            }
        }
        if (c.reaches) {
            EXPECT_TRUE(std::any_of(moves.begin(), moves.end(), over));
            EXPECT_EQ(clicks.size(), 1u);
        }
        // Events are handled in order: once this move is seen, those over the window were too.
        // One handled late, with the pointer gone, is told at the pointer's place then: nothing
        // is told at a place over our window.
        moveTo(30, 30);
        if (!c.reaches)
            expectNothingToldOver(over);
        driver.windows().destroy(window);
    }
}

// A window of ours that another program's window holds (our icon in its tray): only events over
// ours are dropped, those beside it over the holder still come. Ours comes after the holder was
// first seen under the pointer, as a tray takes an icon: made on the root, then taken in, the
// holder seen again in between.
TEST_F(CursorOverlayControllerTest, OursInsideAnotherProgramsWindowTakesOnlyItsOwnPart)
{
    test::X11TestWindows::Options foreign;
    foreign.pid = 1;
    const QRect area(300, 300, 80, 80);
    const uint32_t holder = driver.windows().create(
        area.x(), area.y(), area.width(), area.height(), 0x336699, foreign);
    driver.windows().sync();
    moveTo(310, 340);

    xcb_connection_t* c = driver.c();
    const uint32_t ours = xcb_generate_id(c);
    const uint32_t root = driver.windows().root();
    const uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, ours, root, 0, 0, 40, 80, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
        &overrideRedirect);
    const auto pid = static_cast<uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, ours, driver.windows().atom("_NET_WM_PID"),
        XCB_ATOM_CARDINAL, 32, 1, &pid);
    driver.windows().sync();
    moveTo(315, 340);
    xcb_reparent_window(c, ours, holder, 40, 0);
    xcb_map_window(c, ours);
    driver.windows().sync();
    const QRect oursArea(area.x() + 40, area.y(), 40, 80);
    const auto overOurs = [&](platform::Point p) {
        return oursArea.contains(int(p.x), driver.screenHeight() - int(p.y));
    };

    moveTo(320, 340);
    overlays->events.clear();
    moves.clear();
    driver.move(350, 340);
    driver.click(1);
    driver.move(355, 345);
    moveTo(325, 345);
    expectNothingToldOver(overOurs);
    xcb_destroy_window(c, ours);
    driver.windows().destroy(holder);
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

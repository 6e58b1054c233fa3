// The controller fed with monitor events directly (their times are the monotonic clock the
// click filter reads): which kind each event is, the order in which the windows, the click
// feedback and the handlers see it, the console lines of a click, and the system cursor's
// hides and shows.
#include "recording/CursorOverlayController.h"

#include "TestSupport.h"
#include "recording/CursorOverlayWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv;
using Kind = platform::PointerEvent::Kind;

namespace {

// Writes every call into one log shared with the handlers, so the order shows.
class LoggingWindows : public CursorOverlayWindows {
public:
    explicit LoggingWindows(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    void setHighlightVisible(bool) override { }
    void setMagnifierVisible(bool) override { }
    void configureCustomCursor(
        std::optional<CursorStyle>, double, bool, bool, bool, std::optional<CodableColor>) override
    {
    }
    void monitoringStarted() override { m_log.push_back("started"); }
    void monitoringStopped() override { m_log.push_back("stopped"); }
    void mouseEvent(MouseEventType type, platform::Point, bool isAnimating) override
    {
        m_log.push_back("event " + std::to_string(int(type)) + (isAnimating ? " animating" : ""));
    }
    void clickAccepted(platform::Point, ClickType type) override
    {
        m_log.push_back("ripple " + std::string(rawValue(type)));
    }
    void setOverlaysHidden(bool hidden) override
    {
        m_log.push_back(hidden ? "hidden" : "unhidden");
    }

private:
    std::vector<std::string>& m_log;
};

platform::PointerEvent event(
    Kind kind, int button, double seconds, bool held = false, platform::Point at = { 10, 20 })
{
    platform::PointerEvent e;
    e.kind = kind;
    e.button = button;
    e.position = at;
    e.timeNanoseconds = static_cast<int64_t>(seconds * 1e9);
    e.buttonHeld = held;
    return e;
}

class CursorOverlayControllerEvents : public ::testing::Test {
protected:
    CursorOverlayControllerEvents()
    {
        controller.setClickHandler([this](platform::Point p, ClickType t) {
            log.push_back("click " + std::string(rawValue(t)) + " " + std::to_string(int(p.x)));
        });
        controller.setCursorMoveHandler([this](platform::Point) { log.push_back("move"); });
    }
    std::vector<std::string> log;
    std::shared_ptr<LoggingWindows> windows = std::make_shared<LoggingWindows>(log);
    CursorOverlayController controller { windows };
};

} // namespace

TEST_F(CursorOverlayControllerEvents, GivesEachEventItsKindAndTheMoveHandlerOnlyMovesAndDrags)
{
    controller.setClickThreshold(0);
    struct Case {
        platform::PointerEvent event;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        { event(Kind::move, 0, 1.0), { "event 5", "move" } },
        { event(Kind::scroll, 4, 1.1), { "event 22" } },
        { event(Kind::press, 2, 1.2), { "event 25" } },
        { event(Kind::move, 0, 1.3, true), { "event 27", "move" } },
        { event(Kind::release, 2, 1.4), { "event 26" } },
        { event(Kind::press, 9, 1.5), { "event 25" } },
        { event(Kind::release, 9, 1.6), { "event 26" } },
        // A press's feedback and handler come before the windows follow the pointer, which
        // already draw the click's animation.
        { event(Kind::press, 3, 2.0),
            { "ripple rightClick", "click rightClick 10", "event 3 animating" } },
        { event(Kind::move, 0, 2.1, true), { "event 7 animating", "move" } },
        { event(Kind::release, 3, 2.2), { "event 4 animating" } },
        { event(Kind::press, 1, 3.0),
            { "ripple leftClick", "click leftClick 10", "event 1 animating" } },
        { event(Kind::move, 0, 3.1, true), { "event 6 animating", "move" } },
        { event(Kind::release, 1, 3.2), { "event 2 animating" } },
    };
    for (const Case& c : cases) {
        log.clear();
        controller.handlePointerEvent(c.event);
        EXPECT_EQ(log, c.expected) << "event at " << c.event.timeNanoseconds / 1e9 << " s";
    }
    // The feedback ends 0.3 s after the click.
    ASSERT_TRUE(test::waitUntil([&] { return !controller.isAnimating(); }));
    EXPECT_EQ(controller.lastClickType(), ClickType::leftClick);
    EXPECT_EQ(controller.lastClickPosition(), (platform::Point { 10, 20 }));

    // Presses over our own windows never reach the monitor.
    log.clear();
    auto own = event(Kind::press, 1, 10.0);
    own.overOwnWindow = true;
    controller.handlePointerEvent(own);
    EXPECT_TRUE(log.empty());

    controller.setHideOverlays(true);
    controller.setHideOverlays(false);
    EXPECT_EQ(log, (std::vector<std::string> { "hidden", "unhidden" }));
}

TEST_F(CursorOverlayControllerEvents, PrintsEachClickAndEachFilteredPress)
{
    // Threshold 0.5 s: the press at 0.3 s is filtered and keeps 0.0 as the last click; the
    // second press of a double click is one only once the threshold has passed.
    controller.setClickHandler({});
    testing::internal::CaptureStdout();
    const platform::Point left { -100.7, 5.9 }; // on a display left of the primary one
    controller.handlePointerEvent(event(Kind::press, 1, 100.0, false, left));
    controller.handlePointerEvent(event(Kind::press, 1, 100.3, false, left));
    controller.handlePointerEvent(event(Kind::press, 3, 100.6));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
        "🖱️ CursorOverlayController: Click detected - Type: leftClick\n"
        "   📍 Position: (-100, 5)\n"
        "   🔔 Calling clickHandler...\n"
        "   clickHandler exists: false\n"
        "   ✅ clickHandler called\n"
        "🖱️ CursorOverlayController: Click detected - Type: doubleClick\n"
        "   ⏭️ Filtered rapid click (threshold: 0.5s, elapsed: 0.300s)\n"
        "🖱️ CursorOverlayController: Click detected - Type: rightClick\n"
        "   📍 Position: (10, 20)\n"
        "   🔔 Calling clickHandler...\n"
        "   clickHandler exists: false\n"
        "   ✅ clickHandler called\n");
}

TEST(CursorOverlayControllerCursor, HidesTheSystemCursorOnceAndShowsOnlyWhatItHid)
{
    if (!test::haveX11())
        GTEST_SKIP() << "no X server";
    const int base = platform::CursorHiding::hideCount();
    CursorOverlayController controller;
    auto configure = [&](bool enabled) {
        controller.configureCustomCursor(CursorStyle::circle, 24, enabled, true, true, {});
    };
    // Switched on before monitoring: hidden once, when monitoring starts.
    configure(true);
    EXPECT_EQ(platform::CursorHiding::hideCount(), base);
    controller.startMonitoring();
    ASSERT_TRUE(controller.isMonitoring());
    EXPECT_EQ(platform::CursorHiding::hideCount(), base + 1);
    configure(true);
    EXPECT_EQ(platform::CursorHiding::hideCount(), base + 1);
    // Off and on again while monitoring.
    configure(false);
    EXPECT_EQ(platform::CursorHiding::hideCount(), base);
    configure(true);
    EXPECT_EQ(platform::CursorHiding::hideCount(), base + 1);
    // A stop shows it; a stop while idle and switching off afterwards show nothing more.
    controller.stopMonitoring();
    EXPECT_EQ(platform::CursorHiding::hideCount(), base);
    controller.stopMonitoring();
    configure(false);
    EXPECT_EQ(platform::CursorHiding::hideCount(), base);
    EXPECT_FALSE(controller.hidesSystemCursor());
}

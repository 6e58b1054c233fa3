/*
 * Feeds hand-built X configure events straight to the filter, so no X server or window is needed,
 * and checks which ones it keeps from Qt. A geometry is first registered for a window with expect;
 * nativeEventFilter then returns true for a report that matches it and false for the rest. One
 * test varies a single property of the event at a time, the other follows several geometries
 * expected at once.
 */
#include "platform/x11/ConfigureEchoFilter.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using qv::platform::ConfigureEchoFilter;

namespace {

// Naming the window in both event and window makes this a report delivered to the window itself.
xcb_configure_notify_event_t configure(uint32_t window, int x, int y, int w, int h)
{
    xcb_configure_notify_event_t e {};
    e.response_type = XCB_CONFIGURE_NOTIFY;
    e.event = window;
    e.window = window;
    e.x = static_cast<int16_t>(x);
    e.y = static_cast<int16_t>(y);
    e.width = static_cast<uint16_t>(w);
    e.height = static_cast<uint16_t>(h);
    return e;
}

} // namespace

// Only the server's own report of exactly the geometry Qt holds is kept from Qt.
TEST(ConfigureEchoFilter, DropsOnlyTheEchoOfTheGeometryQtHolds)
{
    ConfigureEchoFilter filter;
    filter.expect(7, { 100, 200, 70, 70 });
    auto sent = configure(7, 100, 200, 70, 70);
    // The server sets the top bit of the type on events that came through SendEvent; the geometry
    // still matches, so this bit alone must let the event pass.
    sent.response_type |= 0x80;
    auto parentsView = configure(7, 100, 200, 70, 70);
    // A report selected on the parent carries the parent's id in event, while window is still 7.
    parentsView.event = 1;
    xcb_generic_event_t other {};
    other.response_type = XCB_EXPOSE;
    struct Case {
        const char* what;
        const void* event;
        const char* type;
        bool dropped;
    };
    const auto echo = configure(7, 100, 200, 70, 70);
    const auto moved = configure(7, 101, 200, 70, 70);
    const auto resized = configure(7, 100, 200, 48, 48);
    const auto stranger = configure(8, 100, 200, 70, 70);
    const Case cases[] = {
        { "echo", &echo, "xcb_generic_event_t", true },
        { "another place", &moved, "xcb_generic_event_t", false },
        { "another size", &resized, "xcb_generic_event_t", false },
        { "another window", &stranger, "xcb_generic_event_t", false },
        { "sent by a client", &sent, "xcb_generic_event_t", false },
        { "seen on the parent", &parentsView, "xcb_generic_event_t", false },
        { "not a configure", &other, "xcb_generic_event_t", false },
        { "another backend", &echo, "windows_generic_MSG", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(filter.nativeEventFilter(QByteArray(c.type), const_cast<void*>(c.event), nullptr),
            c.dropped);
    }
    // The echo row already matched once, but the latest place stays expected after a match, so it
    // is forget that makes the same report pass now.
    filter.forget(7);
    auto again = echo;
    EXPECT_FALSE(filter.nativeEventFilter(QByteArray("xcb_generic_event_t"), &again, nullptr));
}

// Moves on their way together: each report of one of them is an echo, and one report forgets
// the places asked before it.
TEST(ConfigureEchoFilter, FollowsSeveralMovesOnTheirWay)
{
    ConfigureEchoFilter filter;
    for (int x : { 10, 20, 30, 40 })
        filter.expect(7, { x, 0, 70, 70 });
    auto dropped = [&](int x) {
        auto report = configure(7, x, 0, 70, 70);
        return filter.nativeEventFilter(QByteArray("xcb_generic_event_t"), &report, nullptr);
    };
    // The report of 20 discards 10 and leaves 30 and 40 expected; the report of 40 then discards
    // 30, and 40 itself matches a second time.
    EXPECT_TRUE(dropped(20));
    EXPECT_FALSE(dropped(10)) << "asked before an answered one";
    EXPECT_TRUE(dropped(40));
    EXPECT_FALSE(dropped(30));
    EXPECT_TRUE(dropped(40)) << "the latest place stays expected";
}

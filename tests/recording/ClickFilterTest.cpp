/*
 * Runs a table of press sequences through ClickFilter and checks each press's kind and acceptance.
 * Every case gets its own filter, and its presses go in one after another without waiting, since
 * time comes only from the events' timestamps.
 */
#include "recording/ClickFilter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace qv;
using platform::PointerEvent;

namespace {

struct Press {
    int button;
    double atSeconds;
    platform::Point position { 100, 100 };
    bool overOwnWindow = false;
};

// A filtered press still has a kind; nullopt means the press is no click at all.
struct Expected {
    std::optional<ClickType> kind;
    bool accepted;
};

struct Case {
    const char* name;
    std::vector<Press> presses;
    std::vector<Expected> expected;
};

PointerEvent pressEvent(const Press& p)
{
    PointerEvent e;
    e.kind = PointerEvent::Kind::press;
    e.button = p.button;
    // Far from 0, as monotonic readings are: the filter must not treat 0 as "no click yet".
    e.timeNanoseconds = 5'000'000'000 + static_cast<int64_t>(p.atSeconds * 1e9);
    e.position = p.position;
    e.overOwnWindow = p.overOwnWindow;
    return e;
}

} // namespace

TEST(ClickFilter, ClassifiesAndFiltersPressesByTheRules)
{
    const auto L = ClickType::leftClick, R = ClickType::rightClick, D = ClickType::doubleClick;
    // In the threshold case, the press at 0.6 passes because it is 0.6 after the click reported at
    // 0, not 0.3 after the filtered one; 0.9 is only 0.3 after 0.6 and fails.
    const std::vector<Case> cases = {
        { "kinds by logical button; middle and extra buttons are no clicks",
            { { 1, 0 }, { 3, 1 }, { 2, 2 }, { 8, 3 }, { 3, 4 } },
            { { L, true }, { R, true }, { std::nullopt, false }, { std::nullopt, false },
                { R, true } } },
        { "a second press within the threshold is filtered; the threshold counts from the last "
          "reported click, in the presses' own times (they all arrive here at once)",
            { { 1, 0 }, { 3, 0.3 }, { 3, 0.6 }, { 1, 0.9 } },
            { { L, true }, { R, false }, { R, true }, { L, false } } },
        { "the threshold is not inclusive", { { 3, 0 }, { 3, 0.5 } },
            { { R, true }, { R, true } } },
        { "a double click is one within the double-click time and distance, a third press is a "
          "left click again",
            { { 1, 0 }, { 1, 0.3 }, { 1, 0.6 }, { 1, 2.0 }, { 1, 2.3, { 120, 100 } } },
            { { L, true }, { D, false }, { L, true }, { L, true }, { L, false } } },
        { "a press over our own window neither counts nor resets the threshold",
            { { 1, 0 }, { 1, 0.6, { 100, 100 }, true }, { 1, 0.8 } },
            { { L, true }, { std::nullopt, false }, { L, true } } },
        { "a right press breaks a run of left presses", { { 1, 0 }, { 3, 0.1 }, { 1, 0.2 } },
            { { L, true }, { R, false }, { L, false } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts its times at 0 again, so state kept from the previous case would
        // distort the first results.
        ClickFilter filter;
        filter.setThreshold(0.5);
        // 0.4 is below the 0.5 threshold, so a double click straight after a reported click is
        // filtered.
        filter.setDoubleClick(0.4, 5);
        // The loop indexes both lists by the press count, so unequal lengths must stop the test
        // here.
        ASSERT_EQ(c.presses.size(), c.expected.size());
        for (size_t i = 0; i < c.presses.size(); ++i) {
            SCOPED_TRACE(i);
            const auto d = filter.press(pressEvent(c.presses[i]));
            EXPECT_EQ(d.kind, c.expected[i].kind);
            EXPECT_EQ(d.accepted, c.expected[i].accepted);
        }
    }
}

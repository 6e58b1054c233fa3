#include "platform/core/ShareableContent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qv::platform::Rect;
using qv::platform::ShareableDisplay;

// A display's size in whole points, whatever its frame holds: a frame from a peer or a file
// may be no number, negative or beyond an int.
TEST(ShareableDisplay, SizeInWholePointsForAnyFrame)
{
    struct Case {
        double side;
        int points;
    };
    const Case cases[] = { { 1920, 1920 }, { 1439.9, 1439 }, { 0, 0 }, { -5, 0 }, { NAN, 0 },
        { INFINITY, std::numeric_limits<int>::max() }, { -INFINITY, 0 },
        { 1e12, std::numeric_limits<int>::max() } };
    for (const auto& c : cases) {
        ShareableDisplay display;
        display.frame = Rect(0, 0, c.side, c.side);
        EXPECT_EQ(display.width(), c.points) << c.side;
        EXPECT_EQ(display.height(), c.points) << c.side;
    }
}

#include "platform/core/GlobalOrigin.h"

#include <gtest/gtest.h>

using qv::platform::GlobalOrigin;
using qv::platform::Point;
using qv::platform::Rect;
using qv::platform::ShareableDisplay;

namespace {

ShareableDisplay display(uint32_t id, const Rect& frame, bool primary = false)
{
    ShareableDisplay d;
    d.displayID = id;
    d.frame = frame;
    d.isPrimary = primary;
    return d;
}

} // namespace

// Global points are measured from the primary display's bottom left, else from the first
// display's: a server's top-left position and rectangle come out the same through either form.
TEST(GlobalOrigin, MeasuresFromThePrimaryDisplayElseTheFirst)
{
    const auto top = display(1, Rect(0, 0, 1920, 1080));
    const auto below = display(2, Rect(0, 1080, 1920, 360));
    const auto right = display(3, Rect(1920, 200, 1280, 1024));
    struct Case {
        const char* layout;
        std::vector<ShareableDisplay> displays;
        Rect origin;
        Point screenPoint, global;
    };
    auto primary = [](ShareableDisplay d) {
        d.isPrimary = true;
        return d;
    };
    const Case cases[] = {
        // A 1080-high first monitor on a 1440-high screen: a point at the screen's bottom row lies
        // 359 below the origin, not at 0.
        { "none primary", { top, below }, top.frame, { 100, 1439 }, { 100, -359 } },
        { "the second primary", { top, primary(below) }, below.frame, { 100, 1439 }, { 100, 1 } },
        { "beside, primary right", { top, primary(right) }, right.frame, { 0, 0 },
            { -1920, 1224 } },
        { "one display", { top }, top.frame, { 0, 1079 }, { 0, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const auto origin = GlobalOrigin::of(c.displays);
        ASSERT_TRUE(origin);
        EXPECT_EQ(origin->frame(), c.origin);
        EXPECT_EQ(GlobalOrigin::display(c.displays)->frame, c.origin);
        EXPECT_EQ(origin->fromScreen(c.screenPoint), c.global);
        const Rect pixel = origin->fromScreen(Rect(c.screenPoint, { 1, 1 }));
        EXPECT_EQ(Point(pixel.x, pixel.y + 1), c.global) << "a pixel's top-left corner";
    }
    EXPECT_FALSE(GlobalOrigin::of({}));
}

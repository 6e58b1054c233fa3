/*
 * Checks the arithmetic of selecting an area with the pointer, without a window: press, drag and
 * release change a rectangle that must stay on the display and at least 20 points on a side. The
 * origin is at the bottom left, so the top edge is the one with the larger y. Where the press
 * lands settles what the gesture does: on a handle it resizes, elsewhere inside it moves, outside
 * it draws a new area.
 */
#include "ui/pickers/AreaSelectionEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using qv::platform::Point;
using qv::platform::Rect;
using qv::platform::Size;
using qv::ui::AreaSelectionEditor;
using qv::ui::ResizeHandle;

namespace qv::platform {
// gtest finds PrintTo through the type of its argument, so it has to be in the namespace of Rect.
static void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
static void PrintTo(const Point& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}
} // namespace qv::platform

namespace {

// A press, the drag points in order, a release.
Rect gesture(AreaSelectionEditor& editor, Point press, const std::vector<Point>& drags)
{
    editor.press(press);
    for (auto p : drags)
        editor.drag(p);
    editor.release();
    return editor.selection();
}

bool within(const Rect& r, Size bounds)
{
    // The finite checks catch what the comparisons alone could let through, such as a width of
    // minus infinity.
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width)
        && std::isfinite(r.height) && r.x >= 0 && r.y >= 0 && r.maxX() <= bounds.width
        && r.maxY() <= bounds.height;
}

// The spare room is split evenly: (1440 - 600) / 2 = 420 and (900 - 450) / 2 = 225. A width over
// the display's is cut to it, which leaves x at 0. NAN and 5 both end as the minimum of 20, giving
// (1440 - 20) / 2 = 710.
TEST(AreaSelectionEditor, FirstSelectionIsCentredAndLimitedToTheDisplay)
{
    EXPECT_EQ(
        AreaSelectionEditor({ 1440, 900 }, { 600, 450 }).selection(), Rect(420, 225, 600, 450));
    EXPECT_EQ(
        AreaSelectionEditor({ 1440, 900 }, { 3000, 450 }).selection(), Rect(0, 225, 1440, 450));
    EXPECT_EQ(AreaSelectionEditor({ 1440, 900 }, { NAN, 5 }).selection(), Rect(710, 440, 20, 20));
}

// A drawn area that is too small grows to 20 and is then moved in: from 1910 to 1915 is 5 wide,
// and 20 from there would end at 1930, so x goes back to 1900.
TEST(AreaSelectionEditor, GesturesEditTheSelection)
{
    const Size screen { 1920, 1080 };
    const Rect start(420, 225, 600, 450); // maxX 1020, maxY 675, mid (720, 450)
    struct Case {
        const char* what;
        Point press;
        std::vector<Point> drags;
        Rect expected;
    };
    // A drag counts from the previous point and is applied to the already limited area. In the
    // second case the step of -1000 stops at x 0 and the next one of +10 gives 10 at once; counted
    // from the press, the area would still be held at 0. A stopped edge leaves the opposite one in
    // place: the bottom dragged past the screen gives y 0 and height 675, the old maxY.
    const Case cases[] = {
        { "move inside", { 500, 300 }, { { 530, 290 } }, Rect(450, 215, 600, 450) },
        { "move stops at the left edge and resumes", { 500, 300 }, { { -500, 300 }, { -490, 300 } },
            Rect(10, 225, 600, 450) },
        { "right edge stops 20 from the left", { 1021, 445 }, { { 21, 445 } },
            Rect(420, 225, 20, 450) },
        { "right edge back widens at once", { 1021, 445 }, { { 21, 445 }, { 121, 445 } },
            Rect(420, 225, 120, 450) },
        { "top edge", { 715, 676 }, { { 715, 726 } }, Rect(420, 225, 600, 500) },
        { "top-left corner", { 414, 676 }, { { 404, 686 } }, Rect(410, 225, 610, 460) },
        { "bottom-right corner", { 1021, 219 }, { { 1031, 209 } }, Rect(420, 215, 610, 460) },
        { "bottom past the screen keeps the top", { 715, 219 }, { { 715, -400 } },
            Rect(420, 0, 600, 675) },
        { "left past the screen keeps the right", { 414, 445 }, { { -900, 445 } },
            Rect(0, 225, 1020, 450) },
        { "right past the screen", { 1021, 445 }, { { 3000, 445 } }, Rect(420, 225, 1500, 450) },
        { "a handle inside the selection resizes", { 1016, 445 }, { { 1026, 445 } },
            Rect(420, 225, 610, 450) },
        { "draw", { 100, 200 }, { { 500, 500 } }, Rect(100, 200, 400, 300) },
        { "draw 5 by 5 gives 20 by 20", { 100, 100 }, { { 105, 105 } }, Rect(100, 100, 20, 20) },
        { "draw along one axis", { 100, 100 }, { { 300, 100 } }, Rect(100, 100, 200, 20) },
        { "draw at the right edge stays on the display", { 1910, 100 }, { { 1915, 200 } },
            Rect(1900, 100, 20, 100) },
        { "draw past the top-right corner", { 1800, 1000 }, { { 2500, 1500 } },
            Rect(1800, 1000, 120, 80) },
        { "a press 1 point off a handle draws", { 1026, 676 }, { { 1100, 800 } },
            Rect(1026, 676, 74, 124) },
        { "press and release change nothing", { 100, 100 }, {}, start },
    };
    for (const auto& c : cases) {
        AreaSelectionEditor editor(screen, { 600, 450 });
        // Without this the editor would start centred on the larger screen, at (660, 315).
        editor.setSelection(start);
        const Rect result = gesture(editor, c.press, c.drags);
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_TRUE(within(result, screen)) << c.what;
    }
}

TEST(AreaSelectionEditor, HandlesAreHitInDrawingOrderOnTheirSquaresOnly)
{
    // At 600 by 450 the squares lie far apart, so a point in one can't be claimed by another.
    AreaSelectionEditor editor({ 1440, 900 }, { 600, 450 });
    const Rect r = editor.selection();
    const ResizeHandle expected[] = { ResizeHandle::topLeft, ResizeHandle::top,
        ResizeHandle::topRight, ResizeHandle::right, ResizeHandle::bottomRight,
        ResizeHandle::bottom, ResizeHandle::bottomLeft, ResizeHandle::left };
    for (ResizeHandle handle : expected) {
        auto corner = *AreaSelectionEditor::controlPoint(handle, r);
        EXPECT_EQ(editor.handleAt(corner), handle); // left and bottom edges belong
        EXPECT_EQ(editor.handleAt({ corner.x + 9.9, corner.y + 9.9 }), handle);
        EXPECT_NE(
            editor.handleAt({ corner.x + 10, corner.y + 5 }), handle); // the right edge does not
    }
    EXPECT_EQ(AreaSelectionEditor::controlPoint(ResizeHandle::none, r), std::nullopt);
    // The top-left square's corner: minX − 5 − 1, maxY − 5 + 1.
    EXPECT_EQ(*AreaSelectionEditor::controlPoint(ResizeHandle::topLeft, r), (Point { 414, 671 }));
}

// 1500 + 600 passes 1728, so x becomes 1128. In the second area the width is cut to 1728, which
// leaves only x 0, and y becomes 1117 - 450 = 667.
TEST(AreaSelectionEditor, AStoredAreaBeyondTheDisplayIsMovedIn)
{
    AreaSelectionEditor editor({ 1728, 1117 }, { 600, 450 });
    editor.setSelection(Rect(1500, 200, 600, 450));
    EXPECT_EQ(editor.selection(), Rect(1128, 200, 600, 450));
    editor.setSelection(Rect(-50, 900, 4000, 450));
    EXPECT_EQ(editor.selection(), Rect(0, 667, 1728, 450));
}

} // namespace

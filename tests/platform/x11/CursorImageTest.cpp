#include "platform/x11/CursorImage.h"

#include <gtest/gtest.h>

using qv::platform::CursorImage;
using qv::platform::PixelBuffer;

namespace {

uint32_t bgraAt(const PixelBuffer& frame, int x, int y)
{
    const uint8_t* p = frame.row(y) + x * 4;
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// Red, half-transparent white, nothing, blue (premultiplied ARGB); the hot spot on the blue.
CursorImage cursorAt(int x, int y)
{
    CursorImage c;
    c.x = x;
    c.y = y;
    c.xhot = 1;
    c.yhot = 1;
    c.width = 2;
    c.height = 2;
    c.argb = { 0xFFFF0000, 0x80808080, 0x00000000, 0xFF0000FF };
    return c;
}

} // namespace

TEST(CursorImage, BlendsAtTheHotSpotRelativeToTheFrameAndClipsAtItsEdges)
{
    PixelBuffer frame(10, 10);
    frame.fill(0, 255, 0); // green
    cursorAt(25, 25).drawInto(frame, 20, 20); // the frame starts at (20, 20) on the screen
    EXPECT_EQ(bgraAt(frame, 4, 4), 0xFFFF0000u);
    EXPECT_EQ(bgraAt(frame, 5, 4), 0xFF80FF80u) << "half white over green";
    EXPECT_EQ(bgraAt(frame, 4, 5), 0xFF00FF00u) << "transparent leaves the frame alone";
    EXPECT_EQ(bgraAt(frame, 5, 5), 0xFF0000FFu);
    EXPECT_EQ(bgraAt(frame, 6, 6), 0xFF00FF00u);

    PixelBuffer corner(4, 4);
    corner.fill(0, 255, 0);
    cursorAt(0, 0).drawInto(corner, 0, 0); // three of its pixels lie off the frame
    EXPECT_EQ(bgraAt(corner, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(bgraAt(corner, 1, 0), 0xFF00FF00u);
}

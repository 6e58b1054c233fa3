// The pixel set a grab works out its reads with, against a plain bitmap of the same operations.

#include "platform/x11/ScreenRegion.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using qv::platform::ScreenRegion;

namespace {

// Applies the same random rectangle operations to a ScreenRegion and to a 48 by 48 array of
// booleans, and compares the two after each step. mark edits the array, and sameAs turns the
// region's rectangles back into per-pixel counts to compare with it. Each round builds a region in
// twelve steps, then checks intersection, subtraction of another region and area on the result.
constexpr int kSize = 48;
using Bitmap = std::array<std::array<bool, kSize>, kSize>;

// Clamps to the bitmap, so r may stick out or be empty: x = -4 with w = 10 sets columns 0 to 5.
void mark(Bitmap& b, const ScreenRegion::Rect& r, bool value)
{
    for (int y = std::max(0, r.y); y < std::min(kSize, r.y + r.h); ++y)
        for (int x = std::max(0, r.x); x < std::min(kSize, r.x + r.w); ++x)
            b[y][x] = value;
}

// The region's rectangles cover exactly the bitmap's pixels, each pixel once.
::testing::AssertionResult sameAs(const ScreenRegion& region, const Bitmap& expected)
{
    // Counts rather than flags, so that overlapping rectangles show up as 2. The indexing below
    // has no bounds check: the region must lie within the bitmap.
    std::array<std::array<int, kSize>, kSize> count {};
    for (const auto& r : region.rects()) {
        if (r.empty())
            return ::testing::AssertionFailure() << "an empty rectangle is kept";
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                ++count[y][x];
    }
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (count[y][x] != (expected[y][x] ? 1 : 0))
                return ::testing::AssertionFailure()
                    << "pixel (" << x << "," << y << ") covered " << count[y][x] << " times";
    return ::testing::AssertionSuccess();
}

TEST(ScreenRegion, AddSubtractAndIntersectMatchABitmap)
{
    // A fixed seed repeats the same sequence on each run, so a reported round and step can be
    // reached again.
    std::mt19937 random(7);
    auto rect = [&] {
        // Both ends are inclusive: a rectangle may be empty, start at -4, or lie wholly outside at
        // 48.
        std::uniform_int_distribution<int> at(-4, kSize), size(0, kSize / 2);
        return ScreenRegion::Rect { at(random), at(random), size(random), size(random) };
    };
    for (int round = 0; round < 200; ++round) {
        ScreenRegion region;
        Bitmap model {};
        for (int step = 0; step < 12; ++step) {
            const auto r = rect();
            ScreenRegion::Rect inside = r.intersect({ 0, 0, kSize, kSize });
            // Steps 2, 5, 8 and 11 subtract. They take r unclipped, since removing pixels cannot
            // push the region past the bitmap, while additions need the clipped one.
            if (step % 3 == 2) {
                region.subtract(r);
                mark(model, r, false);
            } else {
                region.add(ScreenRegion(inside));
                mark(model, inside, true);
            }
            ASSERT_TRUE(sameAs(region, model)) << "round " << round << ", step " << step;
        }
        const auto clip = rect();
        Bitmap clipped {};
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                clipped[y][x] = model[y][x] && x >= clip.x && x < clip.x + clip.w && y >= clip.y
                    && y < clip.y + clip.h;
        ASSERT_TRUE(sameAs(region.intersected(clip), clipped)) << "round " << round;
        // Against another region (a window's shape): what lies inside it, and what not.
        ScreenRegion shape;
        Bitmap shapeModel {};
        // The pieces may overlap or lie apart, so the shape is generally no single rectangle.
        for (int piece = 0; piece < 4; ++piece) {
            const auto inside = rect().intersect({ 0, 0, kSize, kSize });
            shape.add(ScreenRegion(inside));
            mark(shapeModel, inside, true);
        }
        Bitmap within {}, without {};
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                within[y][x] = model[y][x] && shapeModel[y][x];
                without[y][x] = model[y][x] && !shapeModel[y][x];
            }
        ASSERT_TRUE(sameAs(region.intersected(shape), within)) << "round " << round;
        // Subtracts from a copy, as the area check below still needs region to match model.
        ScreenRegion rest = region;
        rest.subtract(shape);
        ASSERT_TRUE(sameAs(rest, without)) << "round " << round;
        int64_t pixels = 0;
        for (const auto& row : model)
            for (bool on : row)
                pixels += on;
        EXPECT_EQ(region.area(), pixels);
    }
}

} // namespace

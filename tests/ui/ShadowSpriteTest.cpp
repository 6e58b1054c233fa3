// The soft shadow kept for the preview's pictures: its opacity inside the shape, its fall-off
// around it, symmetric on both axes, for widths whose rows carry padding bytes.
#include "ui/style/ShadowSprite.h"

#include <gtest/gtest.h>

#include <cmath>

using qv::ui::ShadowSprite;

TEST(ShadowSprite, IsTheShapeAtItsOpacityBlurredEvenlyIntoItsMargin)
{
    struct Case {
        QSizeF size;
        double radius;
        bool ellipse;
    };
    for (const Case& c : { Case { { 101, 61 }, 10, false }, Case { { 150, 150 }, 0, true },
             Case { { 7, 5 }, 2, false } }) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        ShadowSprite sprite;
        const QImage& image = sprite.image(c.size, c.radius, 8, 0.3, c.ellipse);
        const int margin = sprite.margin();
        ASSERT_EQ(image.width(), int(std::ceil(c.size.width())) + 2 * margin);
        ASSERT_EQ(image.height(), int(std::ceil(c.size.height())) + 2 * margin);
        auto alpha = [&](int x, int y) { return int(image.constScanLine(y)[x]); };
        const int w = image.width(), h = image.height();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_NEAR(alpha(x, y), alpha(w - 1 - x, y), 1) << x << "," << y;
                ASSERT_NEAR(alpha(x, y), alpha(x, h - 1 - y), 1) << x << "," << y;
            }
        EXPECT_EQ(alpha(0, 0), 0) << "the margin's corner";
        if (c.size.width() > 50) {
            EXPECT_NEAR(alpha(w / 2, h / 2), 77, 1) << "0.3 of full inside the shape";
        }
        // From the margin's edge into the shape it only grows.
        for (int x = 1; x <= w / 2; ++x)
            EXPECT_GE(alpha(x, h / 2), alpha(x - 1, h / 2)) << x;
        EXPECT_LT(alpha(margin, h / 2), alpha(w / 2, h / 2)) << "the edge is soft";
    }
}

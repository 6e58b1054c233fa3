#include "editing/CursorSpriteCache.h"
#include "editing/CursorSpritePainter.h"
#include "editing/SpriteBuffer.h"

#include "CursorPixels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;

namespace {

// Alpha-weighted centre and spread of a buffer, in its pixel space (pixel centres at +0.5).
struct Moments {
    double mass = 0, x = 0, y = 0, varianceX = 0, varianceY = 0, covariance = 0;
    // The variance along the direction `angle` and across it.
    double along(double angle) const
    {
        const double c = std::cos(angle), s = std::sin(angle);
        return c * c * varianceX + s * s * varianceY + 2 * c * s * covariance;
    }
    double across(double angle) const { return along(angle + M_PI / 2); }
};

Moments moments(const SpriteBuffer& buffer)
{
    Moments m;
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            const double a = buffer.alphaAt(x, y);
            m.mass += a;
            m.x += a * (buffer.originX() + x + 0.5);
            m.y += a * (buffer.originY() + y + 0.5);
        }
    }
    m.x /= m.mass;
    m.y /= m.mass;
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            const double a = buffer.alphaAt(x, y);
            const double dx = buffer.originX() + x + 0.5 - m.x;
            const double dy = buffer.originY() + y + 0.5 - m.y;
            m.varianceX += a * dx * dx;
            m.varianceY += a * dy * dy;
            m.covariance += a * dx * dy;
        }
    }
    m.varianceX /= m.mass;
    m.varianceY /= m.mass;
    m.covariance /= m.mass;
    return m;
}

// One opaque white pixel at the origin of its space.
SpriteBuffer dot()
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return SpriteBuffer::fromImage(image);
}

} // namespace

TEST(SpriteBuffer, Kernels)
{
    // A fractional move keeps the mass and moves the centre by exactly that much.
    const Moments moved = moments(dot().shifted(3.25, -1.75));
    EXPECT_NEAR(moved.mass, 1, 1e-6);
    EXPECT_NEAR(moved.x, 3.75, 1e-6);
    EXPECT_NEAR(moved.y, -1.25, 1e-6);

    // A Gaussian keeps mass and centre and spreads by its standard deviation.
    const Moments blurred = moments(dot().gaussianBlurred(2));
    EXPECT_NEAR(blurred.mass, 1, 1e-5);
    EXPECT_NEAR(blurred.x, 0.5, 1e-6);
    EXPECT_NEAR(blurred.varianceX, 4, 0.1);
    EXPECT_NEAR(blurred.varianceY, 4, 0.1);

    // A directional blur smears along its angle only: an even box over ±6 pixels has a
    // variance of 6² / 3 = 12, read through linear interpolation a sixth of a pixel² more
    // (along a slanted direction up to a third); across it, the shears' interpolation adds at
    // most half a pixel²'s worth.
    for (double angle : { 0.0, M_PI / 2, M_PI / 4, -M_PI / 3, 2.5 }) {
        SCOPED_TRACE(angle);
        const Moments smeared = moments(dot().directionalBlurred(6, angle));
        EXPECT_NEAR(smeared.mass, 1, 1e-5);
        EXPECT_NEAR(smeared.x, 0.5, 1e-5);
        EXPECT_NEAR(smeared.y, 0.5, 1e-5);
        EXPECT_GT(smeared.along(angle), 12.1);
        EXPECT_LT(smeared.along(angle), 12.4);
        EXPECT_LT(smeared.across(angle), 0.6);
    }
    // Moving in the same pass: the centre moves by the fraction, the smear stays.
    const Moments movedSmear = moments(dot().directionalBlurred(6, 0.3, 2.25, -0.5));
    EXPECT_NEAR(movedSmear.x, 2.75, 1e-5);
    EXPECT_NEAR(movedSmear.y, 0, 1e-5);
    EXPECT_NEAR(movedSmear.along(0.3), moments(dot().directionalBlurred(6, 0.3)).along(0.3), 0.1);
    const Moments movedBlur = moments(dot().gaussianBlurred(2, -1.5, 0.25));
    EXPECT_NEAR(movedBlur.x, -1, 1e-5);
    EXPECT_NEAR(movedBlur.y, 0.75, 1e-5);

    // A shadow is black with a share of the alpha; source over keeps the top where it is opaque.
    const SpriteBuffer shade = dot().shifted(1, 0).shadow(0.5);
    EXPECT_EQ(shade.channels(), 1);
    const SpriteBuffer both = SpriteBuffer::over(dot(), shade);
    EXPECT_EQ(both.width(), 2);
    EXPECT_FLOAT_EQ(both.at(0, 0, 0), 1);
    EXPECT_FLOAT_EQ(both.at(1, 0, 0), 0);
    EXPECT_FLOAT_EQ(both.alphaAt(1, 0), 0.5);

    // Laid over an opaque frame, clipped at its edges.
    QImage frame(4, 4, QImage::Format_RGB32);
    frame.fill(QColor(100, 100, 100));
    both.blendInto(frame, { 3, 0 });
    EXPECT_EQ(frame.pixel(3, 0), qRgb(255, 255, 255));
    EXPECT_EQ(frame.pixel(2, 0), qRgb(100, 100, 100));
    both.blendInto(frame, { 0, 2 });
    EXPECT_EQ(frame.pixel(1, 2), qRgb(50, 50, 50));
}

TEST(CursorSprite, ExportArrowAtDesignSize)
{
    // At 128 design pixels the outlines are 16 (white) and 8 (black) wide, centred on the path,
    // and the fill covers their inner halves: outside the path a black line 4 pixels wide and
    // a white rim 4 wide beyond it. Along the row from 60 to 61 pixels below the tip: the left
    // edge at 0, the 45° edge at 60.5.
    const SpriteBuffer arrow = CursorSpriteCache::rasterizeExportArrow(1);
    ASSERT_EQ(arrow.originX(), -20);
    ASSERT_EQ(arrow.originY(), -20);
    const int row = 20 + 60;
    struct Expected {
        int x; // pixel from the tip
        float red, alpha;
    };
    const Expected expected[] = {
        { -10, 0, 0 }, // outside
        { -7, 1, 1 }, // white rim
        { -5, 1, 1 },
        { -3, 0, 1 }, // black line
        { -1, 0, 1 },
        { 1, 1, 1 }, // fill
        { 30, 1, 1 },
        { 59, 1, 1 },
        { 62, 0, 1 }, // the 45° edge's black line
        { 64, 0, 1 },
        { 68, 1, 1 }, // its rim
        { 74, 0, 0 },
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.x);
        EXPECT_NEAR(arrow.at(20 + e.x, row, 0), e.red, 0.02);
        EXPECT_NEAR(arrow.alphaAt(20 + e.x, row), e.alpha, 0.02);
    }
    EXPECT_NEAR(arrow.alphaAt(20 - 3, 20 - 3), 1, 0.02); // the rim covers the tip
    EXPECT_NEAR(arrow.alphaAt(5, 5), 0, 0.02);
}

TEST(CursorSprite, RasterisedOncePerSizeAndRatio)
{
    CursorSpriteCache cache;
    cache.previewArrow(18, 1);
    cache.previewArrow(18, 1);
    cache.previewArrow(18.001, 1); // within 1/64 of a pixel
    EXPECT_EQ(cache.rasterizations(), 1);
    cache.previewArrow(18, 2);
    cache.exportArrow(0.1875);
    cache.exportArrow(0.1875);
    EXPECT_EQ(cache.rasterizations(), 3);
    // A click pulse's sizes each once, then hits.
    for (int round = 0; round < 2; ++round)
        for (int step = 0; step <= 5; ++step)
            cache.previewArrow(25 * (0.75 + 0.05 * step), 1);
    EXPECT_EQ(cache.rasterizations(), 3 + 6);
    // Nonsense sizes give nothing to draw, and no picture the size of the request.
    EXPECT_TRUE(cache.previewArrow(0, 1).isEmpty());
    EXPECT_TRUE(cache.exportArrow(-1).isEmpty());
    EXPECT_LE(cache.exportArrow(1e9).width(), 2048);
}

TEST(CursorSprite, ExportTipLandsOnTheHotspot)
{
    CursorSpriteCache cache;
    for (QPointF hotspot : { QPointF(100, 80), QPointF(100.25, 80.5), QPointF(141.73, 60.1) }) {
        SCOPED_TRACE(testing::Message() << hotspot.x() << "," << hotspot.y());
        QImage frame(400, 300, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::black);
        // k = 4: a 96-pixel cursor whose rim and black line each show 3 pixels wide.
        CursorSpritePainter::drawExportCursor(frame, cache, hotspot, 4, 1, 0, 0);
        const QPointF tip = test::measuredTip(frame, hotspot, 38, 29, 3, 10);
        EXPECT_NEAR(tip.x(), hotspot.x(), 0.1);
        EXPECT_NEAR(tip.y(), hotspot.y(), 0.1);
    }
}

TEST(CursorSprite, ExportShadowAndMotionBlur)
{
    CursorSpriteCache cache;
    // The worked figures at 1080 lines: a 24-pixel cursor, whose blur of amount 0.25 spans
    // 7.5 pixels each way along the motion and adds nothing across it.
    const SpriteBuffer still = CursorSpritePainter::composeExport(cache, {}, 1, 1, 0, 0);
    const SpriteBuffer moving = CursorSpritePainter::composeExport(cache, {}, 1, 1, 0.25, 0);
    const SpriteBuffer barely = CursorSpritePainter::composeExport(cache, {}, 1, 1, 0.01, 0);
    const Moments a = moments(still), b = moments(moving);
    EXPECT_GT(b.varianceX - a.varianceX, 10);
    EXPECT_LT(b.varianceX - a.varianceX, 25);
    EXPECT_NEAR(b.varianceY, a.varianceY, 1);
    EXPECT_EQ(moments(barely).varianceX, a.varianceX);

    // The shadow lies below and right of the arrow.
    const SpriteBuffer arrow = cache.exportArrow(24.0 / 128);
    const Moments bare = moments(arrow);
    EXPECT_GT(a.x - bare.x, 0.2);
    EXPECT_GT(a.y - bare.y, 0.2);
}

#include "editing/CursorOverlayView.h"
#include "editing/CursorSpritePainter.h"

#include "services/PerformanceProfiler.h"

#include "CursorPixels.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using platform::Point;
using platform::Size;

namespace {

using Clock = std::chrono::steady_clock;

// A clock the test moves by hand.
struct ManualClock {
    Clock::time_point now = Clock::time_point(std::chrono::hours(1));
    CursorRendererCache::Clock function()
    {
        return [this] { return now; };
    }
};

// A profiler of the test's own, switched on; counts are read after its queue has caught up.
struct CountingProfiler {
    PerformanceProfiler profiler;
    CountingProfiler()
    {
        profiler.start();
        profiler.stats("warm-up"); // waits until the start has been handled
    }
    int count(const std::string& name)
    {
        const auto stats = profiler.stats(name);
        return stats ? stats->count : 0;
    }
};

std::vector<CursorPosition> steadyCursor(Point at, int count = 30)
{
    std::vector<CursorPosition> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(CursorPosition(i / 30.0, at));
    return samples;
}

QImage canvas(int width, int height, QColor fill = Qt::white, double ratio = 1)
{
    QImage image(static_cast<int>(width * ratio), static_cast<int>(height * ratio),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(fill);
    return image;
}

// Bounding box of the pixels more opaque than `alpha`.
QRect opaqueBounds(const QImage& image, int alpha = 20)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > alpha)
                box |= QRect(x, y, 1, 1);
    return box;
}

int maxAlpha(const QImage& image)
{
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, qAlpha(image.pixel(x, y)));
    return most;
}

} // namespace

TEST(CursorRendererCache, OneRebuildPerChangeOfSettingsOrData)
{
    CountingProfiler counting;
    ManualClock clock;
    CursorRendererCache cache(counting.profiler, clock.function());
    const auto samples = steadyCursor({ 0.3, 0.3 });
    CursorOverlayData data { CursorOverlaySettings(), samples, {}, 1 };

    struct Step {
        const char* what;
        std::function<void(CursorOverlayData&)> change;
        bool rebuilds;
    };
    // The same length and end times but other values: with a new revision this is new data.
    auto replaced = steadyCursor({ 0.7, 0.7 });
    auto longer = steadyCursor({ 0.3, 0.3 }, 31);
    const Step steps[] = {
        { "first use", [](auto&) {}, true },
        { "same again", [](auto&) {}, false },
        { "smoothing", [](auto& d) { d.settings.smoothing = 0.2; }, true },
        { "unchanged", [](auto&) {}, false },
        { "replaced arrays",
            [&](auto& d) {
                d.cursorPositions = replaced;
                d.dataRevision = 2;
            },
            true },
        { "more samples", [&](auto& d) { d.cursorPositions = longer; }, true },
        { "a click",
            [](auto& d) {
                static const CursorClick c(0.5, { 0.1, 0.1 }, ClickType::leftClick);
                d.clickEvents = std::span(&c, 1);
            },
            true },
        { "unchanged", [](auto&) {}, false },
    };
    int recreated = 0, hits = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(data);
        cache.renderer(data);
        (step.rebuilds ? recreated : hits) += 1;
        EXPECT_EQ(counting.count("cursorRenderer.recreate"), recreated);
        EXPECT_EQ(counting.count("cursorRenderer.cacheHit"), hits);
    }
    // The renderer follows the replaced data, not the old arrays with the same fingerprint.
    data.cursorPositions = replaced;
    data.clickEvents = {};
    EXPECT_EQ(cache.renderer(data).cursorState(0.5).position, (Point { 0.7, 0.7 }));
}

TEST(CursorRendererCache, WindowsKeepTheirOwnRenderers)
{
    CountingProfiler counting;
    ManualClock clock;
    CursorRendererCache first(counting.profiler, clock.function());
    CursorRendererCache second(counting.profiler, clock.function());
    const auto a = steadyCursor({ 0.2, 0.2 });
    const auto b = steadyCursor({ 0.8, 0.8 }, 40);
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(first.renderer({ CursorOverlaySettings(), a, {}, 1 }).cursorState(0).position,
            (Point { 0.2, 0.2 }));
        EXPECT_EQ(second.renderer({ CursorOverlaySettings(), b, {}, 1 }).cursorState(0).position,
            (Point { 0.8, 0.8 }));
    }
    EXPECT_EQ(counting.count("cursorRenderer.recreate"), 2);
    EXPECT_EQ(counting.count("cursorRenderer.cacheHit"), 8);
}

TEST(CursorRendererCache, StaleAndClearedRenderers)
{
    PerformanceProfiler quiet;
    ManualClock clock;
    CursorRendererCache cache(quiet, clock.function());
    const auto samples = steadyCursor({ 0.3, 0.3 });
    const CursorOverlayData data { CursorOverlaySettings(), samples, {}, 1 };
    cache.renderer(data);
    clock.now += std::chrono::seconds(60);
    cache.clearIfStale();
    EXPECT_TRUE(cache.hasRenderer());
    clock.now += std::chrono::milliseconds(1);
    cache.clearIfStale();
    EXPECT_FALSE(cache.hasRenderer());

    const CursorOverlayRenderer* before = &cache.renderer(data);
    EXPECT_EQ(&cache.renderer(data), before);
    cache.clearCache();
    EXPECT_FALSE(cache.hasRenderer());
    cache.renderer(data);
    EXPECT_TRUE(cache.hasRenderer());
}

TEST(CursorOverlayView, SizesPlacementAndBlurStrength)
{
    // A view 540 high at scale 1.5: an 18-point square.
    EXPECT_DOUBLE_EQ(CursorOverlayView::cursorSize({ 960, 540 }, 1.5), 18);
    CursorState state({ 0.25, 0.5 }, 1.5, true, { 0, 0 }, 0.1);
    EXPECT_DOUBLE_EQ(CursorOverlayView::blurStrength(state, { 960, 540 }), 1.0);
    state.motionBlurAmount = 0.25;
    EXPECT_DOUBLE_EQ(CursorOverlayView::blurStrength(state, { 1920, 1080 }), 5.0);

    struct Look {
        double strength, opacity, maxStretch;
    };
    for (const Look& look : { Look { 0.5, 1, 1 }, Look { 1.0, 0.9, 1.02 }, Look { 5, 0.5, 1.1 },
             Look { 12, 0.5, 1.24 }, Look { 40, 0.5, 1.8 } }) {
        SCOPED_TRACE(look.strength);
        EXPECT_NEAR(CursorSpritePainter::previewOpacity(look.strength), look.opacity, 1e-12);
        const QSizeF horizontal = CursorSpritePainter::previewStretch(look.strength, 0);
        EXPECT_NEAR(horizontal.width(), look.maxStretch, 1e-12);
        EXPECT_DOUBLE_EQ(horizontal.height(), 1);
    }

    // Without a source size the position maps onto the whole view; with the source filled into
    // it, onto the filled rectangle, which overflows a view narrower than the source.
    EXPECT_EQ(CursorOverlayView::cursorPosition(
                  state, { 800, 450 }, 18, std::nullopt, CursorOverlayFitMode::aspectFill),
        (Point { 209, 234 }));
    EXPECT_EQ(CursorOverlayView::cursorPosition(
                  state, { 800, 600 }, 18, Size { 1920, 1080 }, CursorOverlayFitMode::aspectFit),
        (Point { 209, 309 }));
    const Point filled
        = CursorOverlayView::cursorPosition(CursorState({ 0.05, 0.5 }, 1, true, {}, 0),
            { 800, 800 }, 0, Size { 1920, 1080 }, CursorOverlayFitMode::aspectFill);
    EXPECT_NEAR(filled.x, 400 - 1920 * (800.0 / 1080) / 2 + 0.05 * 1920 * (800.0 / 1080), 1e-9);
    EXPECT_LT(filled.x, 0);
}

TEST(CursorOverlayView, HiddenOrDisabledLeavesThePictureAlone)
{
    PerformanceProfiler quiet;
    CursorOverlayView view(quiet, &Clock::now);
    const auto inside = steadyCursor({ 0.5, 0.5 });
    const auto outside = steadyCursor({ 1.2, 0.5 });
    const auto nearLeftEdge = steadyCursor({ 0.05, 0.5 });
    CursorOverlaySettings disabled;
    disabled.enabled = false;
    struct Case {
        const char* what;
        CursorOverlayView::Input input;
    };
    const Case cases[] = {
        { "no samples", { 0.5, { CursorOverlaySettings(), {}, {}, 1 } } },
        { "outside the picture", { 0.5, { CursorOverlaySettings(), outside, {}, 2 } } },
        { "disabled", { 0.5, { disabled, inside, {}, 3 } } },
        // Filled into a square view, a position near the left edge of a wide recording lies
        // left of the view.
        { "filled off the view",
            { 0.5, { CursorOverlaySettings(), nearLeftEdge, {}, 4 }, Size { 1920, 1080 },
                CursorOverlayFitMode::aspectFill } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage image = canvas(800, 800, QColor(30, 60, 90));
        const QImage before = image.copy();
        QPainter painter(&image);
        view.paint(painter, { 800, 800 }, c.input);
        painter.end();
        EXPECT_EQ(image, before);
        // The state was computed all the same.
        EXPECT_TRUE(view.rendererCache().hasRenderer());
    }
    // Fitted instead, the same position is inside the view and drawn.
    QImage image = canvas(800, 800, QColor(30, 60, 90));
    const QImage before = image.copy();
    QPainter painter(&image);
    CursorOverlayView::Input fitted = cases[3].input;
    fitted.fitMode = CursorOverlayFitMode::aspectFit;
    view.paint(painter, { 800, 800 }, fitted);
    painter.end();
    EXPECT_NE(image, before);
}

TEST(CursorOverlayView, TipLandsOnTheHotspot)
{
    // A big cursor (144 points) drawn on black; the tip measured across its straight left edge
    // and its 45° upper edge.
    CursorSpriteCache cache;
    struct Case {
        QPointF hotspot;
        double ratio;
        QPointF translation;
    };
    const Case cases[] = {
        { { 100, 80 }, 1, {} },
        { { 100.25, 80.5 }, 1, {} },
        { { 141.73, 60.1 }, 1, {} },
        { { 70.6, 40.3 }, 2, {} },
        { { 50.37, 30.81 }, 1, { 20.5, 10.25 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.hotspot.x() << "," << c.hotspot.y() << " @" << c.ratio);
        QImage image = canvas(400, 300, Qt::black, c.ratio);
        QPainter painter(&image);
        painter.translate(c.translation);
        CursorSpritePainter::drawPreviewCursor(painter, cache, c.hotspot, 144, 0, 0);
        painter.end();
        const QPointF expected = (c.hotspot + c.translation) * c.ratio;
        // The rim and the black line each show 0.75 points wide outside the path.
        const QPointF tip = test::measuredTip(image, expected, 0.4 * 144 * c.ratio,
            0.3 * 144 * c.ratio, 0.75 * c.ratio, static_cast<int>(std::ceil(1.5 * c.ratio)) + 3);
        EXPECT_NEAR(tip.x(), expected.x(), 0.1); // within half a pixel, with room to spare
        EXPECT_NEAR(tip.y(), expected.y(), 0.1);
    }
}

TEST(CursorOverlayView, ShadowBlurStretchAndOpacity)
{
    CursorSpriteCache cache;
    const QPointF hotspot(100, 80);
    const auto draw = [&](double strength, double angle) {
        QImage image = canvas(300, 300, Qt::transparent);
        QPainter painter(&image);
        CursorSpritePainter::drawPreviewCursor(painter, cache, hotspot, 100, strength, angle);
        painter.end();
        return image;
    };

    // The shadow falls below and right of the arrow.
    const SpriteBuffer composed = CursorSpritePainter::composePreview(cache, 100, 1, {}, 0);
    const SpriteBuffer& arrow = cache.previewArrow(100, 1);
    double shadowMass = 0, shadowX = 0, shadowY = 0, arrowMass = 0, arrowX = 0, arrowY = 0;
    for (int y = 0; y < composed.height(); ++y) {
        for (int x = 0; x < composed.width(); ++x) {
            const int ax = x + composed.originX() - arrow.originX();
            const int ay = y + composed.originY() - arrow.originY();
            const bool onArrow = ax >= 0 && ay >= 0 && ax < arrow.width() && ay < arrow.height();
            const double under = onArrow ? arrow.alphaAt(ax, ay) : 0;
            const double extra = composed.alphaAt(x, y) - under;
            shadowMass += extra;
            shadowX += extra * x;
            shadowY += extra * y;
            arrowMass += under;
            arrowX += under * x;
            arrowY += under * y;
        }
    }
    EXPECT_GT(shadowX / shadowMass - arrowX / arrowMass, 0.5);
    EXPECT_GT(shadowY / shadowMass - arrowY / arrowMass, 0.5);

    // Up to a strength of 0.5 the cursor is drawn unblurred, exactly.
    const QImage sharp = draw(0, 0);
    EXPECT_EQ(draw(0.5, 1), sharp);
    EXPECT_NE(draw(0.51, 1), sharp);

    // Horizontal motion widens the cursor, vertical motion makes it taller.
    const QRect wide = opaqueBounds(draw(8, 0));
    const QRect tall = opaqueBounds(draw(8, M_PI / 2));
    EXPECT_GT(wide.width(), tall.width() + 4);
    EXPECT_GT(tall.height(), wide.height() + 4);

    // However strong the blur, the cursor stays at half opacity.
    EXPECT_EQ(maxAlpha(sharp), 255);
    for (double strength : { 5.0, 10.0, 12.0, 20.0 }) {
        SCOPED_TRACE(strength);
        const int most = maxAlpha(draw(strength, 0.3));
        EXPECT_GE(most, 118);
        EXPECT_LE(most, 130);
    }
}

TEST(CursorOverlayView, PaintsTheRecordedCursor)
{
    // The whole path through the view: state, size and placement, drawn once per paint.
    CountingProfiler counting;
    CursorOverlayView view(counting.profiler, &Clock::now);
    const auto samples = steadyCursor({ 0.25, 0.5 });
    CursorOverlaySettings settings;
    settings.scale = 1.5;
    const CursorOverlayView::Input input { 0.5, { settings, samples, {}, 1 } };
    QImage image = canvas(800, 450, Qt::white);
    QPainter painter(&image);
    view.paint(painter, { 800, 450 }, input);
    view.paint(painter, { 800, 450 }, input);
    painter.end();
    // The 15-point square's tip at (200, 225); its black line starts there.
    EXPECT_LT(qGreen(image.pixel(199, 230)), 100);
    EXPECT_EQ(image.pixel(150, 225), qRgb(255, 255, 255));
    EXPECT_EQ(counting.count("cursorState.compute"), 2);
    EXPECT_EQ(counting.count("cursorRenderer.recreate"), 1);
}

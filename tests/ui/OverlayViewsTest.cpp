// The live overlay's views and windows on the offscreen platform: what each view draws for each
// event, the outlines, the drawn cursor's pulse, the ripple's course, the magnifier's hard-edged
// enlargement, and where the windows go.
#include "ui/overlays/CursorOverlayWindowSet.h"
#include "ui/overlays/CursorShapes.h"
#include "ui/overlays/CustomCursorView.h"
#include "ui/overlays/MagnifierCapture.h"
#include "ui/overlays/MousePointerView.h"
#include "ui/overlays/OverlayColors.h"
#include "ui/overlays/OverlayWindow.h"
#include "ui/overlays/RippleEffectView.h"
#include "ui/overlays/ScreenMagnifierView.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSequentialAnimationGroup>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using namespace qv::ui;
using Type = MouseEventType;

namespace {

QImage paint(const OverlayView& view, QSize size, double seconds = 0)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), seconds);
    return image;
}

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

} // namespace

TEST(MousePointerView, RingsFollowTheEventClass)
{
    const QColor black = Qt::black;
    const QColor clear = Qt::transparent;
    struct Case {
        std::optional<Type> event;
        QColor stroke, color;
        double opacity;
        bool down;
    };
    const Case cases[] = {
        { std::nullopt, black, OverlayColors::gray(), 0.3, false },
        { Type::leftMouseDown, clear, OverlayColors::blue(), 0.8, true },
        { Type::leftMouseDragged, clear, OverlayColors::blue(), 0.8, true },
        { Type::rightMouseDragged, clear, OverlayColors::purple(), 0.8, true },
        { Type::otherMouseDown, clear, OverlayColors::orange(), 0.8, true },
        { Type::rightMouseUp, black, OverlayColors::gray(), 0.3, false },
        { Type::mouseMoved, black, OverlayColors::gray(), 0.3, false },
        { Type::scrollWheel, clear, OverlayColors::gray(), 0.3, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event ? static_cast<int>(*c.event) : 0);
        const auto look = MousePointerView::look(c.event);
        EXPECT_EQ(look.strokeColor.rgba(), c.stroke.rgba());
        EXPECT_EQ(look.color.rgba(), c.color.rgba());
        EXPECT_DOUBLE_EQ(look.opacity, c.opacity);
        EXPECT_EQ(look.isMouseDown, c.down);
    }
}

TEST(MousePointerView, DrawsTheRingsWhereTheyBelong)
{
    // In 70 points the rings' centre lines are 62, 54 and 50 across: the pixel 31 to the right
    // of the centre lies on the outer ring only, 27 on the middle one, 24 half on the inner one.
    const QImage rest = paint(MousePointerView(std::nullopt, true), { 70, 70 });
    EXPECT_NEAR(alphaAt(rest, 35 + 31, 35), 0.3 * 255, 3); // the faint black outer ring
    EXPECT_NEAR(alphaAt(rest, 35 + 27, 35), 0.3 * 255, 3); // the faint gray middle ring
    EXPECT_LT(alphaAt(rest, 35 + 24, 35), 8); // no inner ring, only the middle ring's edge
    EXPECT_EQ(alphaAt(rest, 35, 35), 0); // no dot while "showMouse" is on

    const QImage drag = paint(MousePointerView(Type::leftMouseDragged, true), { 70, 70 });
    EXPECT_EQ(alphaAt(drag, 35 + 31, 35), 0); // no outer ring
    const QColor middle = drag.pixelColor(35 + 27, 35);
    EXPECT_NEAR(middle.alphaF(), 0.8, 0.02);
    EXPECT_GT(middle.blue(), middle.red()); // blue
    EXPECT_GT(alphaAt(drag, 35 + 24, 35), 20); // the thin inner ring shows

    const QImage dot = paint(MousePointerView(std::nullopt, false), { 70, 70 });
    EXPECT_NEAR(alphaAt(dot, 35, 35), 0.3 * 255, 3);
}

TEST(ScreenMagnifierView, EnlargesThreeTimesWithHardEdgesInsideItsFrame)
{
    QImage source(40, 30, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            source.setPixel(x, y, (x + y) % 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
    const QImage drawn = paint(ScreenMagnifierView(source, Type::mouseMoved), { 402, 348 });
    // 120 x 90, centred: from (141, 129).
    const int left = (402 - 120) / 2, top = (348 - 90) / 2;
    for (int sx : { 0, 1, 17, 39 })
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(drawn.pixel(left + 3 * sx + k, top + 3 * 5 + 1), source.pixel(sx, 5))
                << "source pixel " << sx << " block column " << k;
    EXPECT_EQ(alphaAt(drawn, left - 1, top + 10), 0);
    EXPECT_EQ(alphaAt(drawn, left + 120, top + 10), 0);
    // The frame covers the outermost 2 points of the view.
    EXPECT_NEAR(alphaAt(drawn, 0, 174), 0.5 * 255, 3);
    EXPECT_NEAR(alphaAt(drawn, 401, 347), 0.5 * 255, 3);
    EXPECT_EQ(alphaAt(drawn, 3, 174), 0);

    // A picture that fills the view (the magnifier's own 134 x 116) gets the same frame.
    QImage whole(134, 116, QImage::Format_ARGB32_Premultiplied);
    whole.fill(qRgb(200, 0, 0));
    const QImage filled = paint(ScreenMagnifierView(whole, Type::mouseMoved), { 402, 348 });
    const QImage reference = paint(ScreenMagnifierView(source, Type::mouseMoved), { 402, 348 });
    const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
    for (const QPoint p : { QPoint(0, 174), QPoint(1, 0), QPoint(401, 347), QPoint(200, 346) }) {
        const QColor edge = filled.pixelColor(p);
        EXPECT_EQ(edge.alpha(), 255) << p.x() << "," << p.y();
        EXPECT_NEAR(edge.red(), (highlight.red() + 200) / 2.0, 2) << "half over the red beneath";
        const QColor alone = reference.pixelColor(p);
        EXPECT_NEAR(edge.blue(), alone.blue() * alone.alphaF(), 2) << "the frame's own blue";
    }
    EXPECT_EQ(filled.pixel(2, 174), qRgb(200, 0, 0));
    EXPECT_EQ(filled.pixel(399, 2), qRgb(200, 0, 0));
    // Made in the pixels of the picture it fills (an RGB screenshot, as the screen gives), the
    // enlargement is the same as on its own.
    QImage pattern(134, 116, QImage::Format_RGB32);
    for (int y = 0; y < 116; ++y)
        for (int x = 0; x < 134; ++x)
            pattern.setPixel(x, y, qRgb(x * 2, y * 2, (x * y) % 256));
    const QImage enlarged = paint(ScreenMagnifierView(pattern, Type::mouseMoved), { 402, 348 });
    const QImage alone = ScreenMagnifierView::magnified(pattern);
    for (int y = 2; y < 346; ++y)
        for (int x = 2; x < 400; ++x)
            ASSERT_EQ(enlarged.pixel(x, y), alone.pixel(x, y)) << x << "," << y;
    EXPECT_NE(enlarged.pixel(0, 0), alone.pixel(0, 0)) << "inside its frame";

    const QImage empty = paint(ScreenMagnifierView(QImage(), Type::mouseMoved), { 402, 348 });
    EXPECT_EQ(alphaAt(empty, 201, 174), 0);
    EXPECT_GT(alphaAt(empty, 1, 1), 0);
}

TEST(CursorShapes, OutlinesUseTheRectanglesSizeOnly)
{
    auto points = [](const QPainterPath& path) {
        std::vector<QPointF> result;
        for (int i = 0; i < path.elementCount(); ++i)
            result.push_back(path.elementAt(i));
        return result;
    };
    // The rectangle's origin is not added.
    const auto arrow = points(ArrowShape::path(QRectF(7, 9, 100, 50)));
    const std::vector<QPointF> arrowWanted { { 20, 40 }, { 20, 10 }, { 80, 10 }, { 50, 25 },
        { 70, 35 }, { 50, 40 }, { 20, 40 } };
    EXPECT_EQ(arrow, arrowWanted);
    const auto pointer = points(PointerShape::path(QRectF(0, 0, 10, 10)));
    const std::vector<QPointF> pointerWanted { { 3, 7 }, { 3, 4 }, { 4, 3 }, { 5, 2 }, { 6, 3 },
        { 7, 4 }, { 7, 7 }, { 6, 8 }, { 4, 8 }, { 3, 7 } };
    ASSERT_EQ(pointer.size(), pointerWanted.size());
    for (size_t i = 0; i < pointer.size(); ++i) {
        EXPECT_NEAR(pointer[i].x(), pointerWanted[i].x(), 1e-9) << i;
        EXPECT_NEAR(pointer[i].y(), pointerWanted[i].y(), 1e-9) << i;
    }
}

TEST(CustomCursorView, ColourAndOpacityFollowTheHeldButton)
{
    struct Case {
        std::optional<Type> event;
        CursorStyle style;
        QColor color;
        double opacity;
    };
    const Case cases[] = {
        { std::nullopt, CursorStyle::circle, OverlayColors::gray(), 0.6 },
        { std::nullopt, CursorStyle::pointer, OverlayColors::gray(), 0.7 },
        { Type::leftMouseDragged, CursorStyle::arrow, OverlayColors::blue(), 0.9 },
        { Type::leftMouseUp, CursorStyle::arrow, OverlayColors::gray(), 0.7 },
        { Type::rightMouseDown, CursorStyle::circle, OverlayColors::purple(), 0.8 },
        { Type::otherMouseDragged, CursorStyle::custom, OverlayColors::orange(), 0.8 },
    };
    for (const auto& c : cases) {
        CustomCursorView view(c.event, c.style, 24, false, true, true);
        EXPECT_EQ(CustomCursorView::cursorColor(c.event).rgba(), c.color.rgba());
        EXPECT_DOUBLE_EQ(view.fillOpacity(), c.opacity);
    }
    // The custom style draws exactly the circle.
    EXPECT_EQ(paint(CustomCursorView(std::nullopt, CursorStyle::custom, 24, false, true, true),
                  { 48, 48 }),
        paint(CustomCursorView(std::nullopt, CursorStyle::circle, 24, false, true, true),
            { 48, 48 }));
    // Circle of 24: body 24 across (alpha 0.6 inside), glow beyond it, nothing at the corner.
    const QImage circle = paint(
        CustomCursorView(std::nullopt, CursorStyle::circle, 24, false, true, true), { 48, 48 });
    EXPECT_GT(alphaAt(circle, 24 + 14, 24), 0);
    EXPECT_EQ(alphaAt(circle, 1, 1), 0);
}

TEST(CustomCursorView, AChangeToAnimatingPulsesTheScaleAboutTheCentre)
{
    // Built while a click animates: no change, so no pulse.
    CustomCursorView built(std::nullopt, CursorStyle::circle, 24, true, true, true);
    EXPECT_EQ(built.scalePulse(), nullptr);
    EXPECT_EQ(built.scale(), 1.0);

    CustomCursorView view(std::nullopt, CursorStyle::circle, 24, false, true, true);
    int redraws = 0;
    view.setRedrawRequest([&] { ++redraws; });
    view.setAnimating(true);
    ASSERT_NE(view.scalePulse(), nullptr);
    EXPECT_GT(redraws, 0) << "the window is asked for new pictures";
    view.scalePulse()->pause();
    // Out to 1.3 easing out over 0.15 s (past the straight line's 1.15 half way), back to 1.0
    // easing in over the next 0.15 s (still above it half way back).
    const struct {
        int ms;
        double scale;
    } times[] = { { 0, 1.0 }, { 75, 1.2625 }, { 150, 1.3 }, { 225, 1.2625 }, { 300, 1.0 } };
    for (const auto& t : times) {
        view.scalePulse()->setCurrentTime(t.ms);
        EXPECT_NEAR(view.scale(), t.scale, 1e-6) << t.ms << " ms";
    }
    // At its height the 24-point body reaches 15.6 points from the centre (48-point square):
    // 14 points out is body, not the faint glow the resting cursor has there.
    view.scalePulse()->setCurrentTime(150);
    EXPECT_GT(alphaAt(paint(view, { 48, 48 }), 24 + 14, 24), 140);
    EXPECT_LT(alphaAt(paint(built, { 48, 48 }), 24 + 14, 24), 90);

    // The scale holds only while isAnimating does, and only a change to true starts a pulse.
    view.setAnimating(false);
    EXPECT_EQ(view.scale(), 1.0);
    view.scalePulse()->stop();
    CustomCursorView off(std::nullopt, CursorStyle::arrow, 24, false, false, true);
    off.setAnimating(true);
    EXPECT_EQ(off.scalePulse(), nullptr);
    EXPECT_EQ(off.scale(), 1.0);

    // Run on its own clock, the pulse ends back at 1.0 and stays there.
    redraws = 0;
    view.setAnimating(true);
    ASSERT_TRUE(
        test::waitUntil([&] { return view.scalePulse()->state() == QAbstractAnimation::Stopped; }));
    EXPECT_GT(redraws, 1);
    EXPECT_EQ(view.scale(), 1.0);
}

TEST(RippleEffectView, RingsByClickTypeFromStartToEnd)
{
    struct Case {
        ClickType type;
        int count;
        QColor color;
        double width, duration;
    };
    const QColor given = Qt::red;
    const Case cases[] = {
        { ClickType::leftClick, 3, given, 3, 0.6 },
        { ClickType::rightClick, 2, OverlayColors::purple(), 4, 0.6 },
        { ClickType::doubleClick, 4, OverlayColors::yellow(), 2, 0.4 },
    };
    for (const auto& c : cases) {
        const auto style = RippleEffectView(given, c.type).style();
        EXPECT_EQ(style.rippleCount, c.count);
        EXPECT_EQ(style.effectColor.rgba(), c.color.rgba());
        EXPECT_DOUBLE_EQ(style.lineWidth, c.width);
        EXPECT_DOUBLE_EQ(style.duration, c.duration);
    }
    // Start and end of each ring.
    const double table[4][4] = { { 0.1, 1.0, 0.8, 0 }, { 0.0, 0.9, 0.64, 0 },
        { -0.1, 0.8, 0.48, 0 }, { -0.2, 0.7, 0.32, 0 } };
    RippleEffectView view(given, ClickType::doubleClick);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(view.ring(i, 0).scale, table[i][0], 1e-9) << i;
        EXPECT_NEAR(view.ring(i, 0.4).scale, table[i][1], 1e-9) << i;
        EXPECT_NEAR(view.ring(i, 0).opacity, table[i][2], 1e-9) << i;
        EXPECT_NEAR(view.ring(i, 0.4).opacity, table[i][3], 1e-9) << i;
    }
    EXPECT_TRUE(view.isAnimatingAt(0.39));
    EXPECT_FALSE(view.isAnimatingAt(0.4));

    // At its end a left ripple's outer ring spans the whole 200 points; at 0.6 s it is gone.
    RippleEffectView left(given, ClickType::leftClick);
    const QImage almost = paint(left, { 200, 200 }, 0.45);
    EXPECT_GT(alphaAt(almost, 6, 100), 0);
    EXPECT_EQ(alphaAt(almost, 100, 6), alphaAt(almost, 6, 100));
    const QImage end = paint(left, { 200, 200 }, 0.6);
    EXPECT_EQ(end, [] {
        QImage blank(200, 200, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }());
}

// On a scaled screen the picture holds the screen's pixels (scale times its 134 x 116 points) and
// the window's buffer scale times its 402 x 348: each screen pixel becomes three by three, not
// three times the scale, and the frame keeps its 2 points.
TEST(ScreenMagnifierView, OnAScaledScreenEachScreenPixelBecomesThreeByThree)
{
    for (const double scale : { 1.5, 2.0 }) {
        SCOPED_TRACE(scale);
        QImage shot(int(134 * scale), int(116 * scale), QImage::Format_RGB32);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                shot.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y) % 256));
        shot.setDevicePixelRatio(scale);
        QImage drawn(int(402 * scale), int(348 * scale), QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(scale);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            ScreenMagnifierView(shot, Type::mouseMoved).paint(painter, QRectF(0, 0, 402, 348), 0);
        }
        const int frame = int(std::lround(2 * scale));
        for (int y = frame; y < drawn.height() - frame; ++y)
            for (int x = frame; x < drawn.width() - frame; ++x)
                ASSERT_EQ(drawn.pixel(x, y), shot.pixel(x / 3, y / 3)) << x << "," << y;
        EXPECT_NE(drawn.pixel(frame - 1, drawn.height() / 2), shot.pixel(0, shot.height() / 2))
            << "inside its frame";
    }
}

TEST(MagnifierCapture, AreaIsCentredOnThePointerWhereverThePrimaryDisplayLies)
{
    struct Case {
        qv::platform::Point pointer;
        QRect primary;
        double scale;
        QRect area;
    };
    const Case cases[] = {
        // Primary alone: y counts down from its bottom.
        { { 500, 300 }, QRect(0, 0, 1920, 1080), 1, QRect(433, 722, 134, 116) },
        // A display left of the primary: negative x lands on it.
        { { -100, 300 }, QRect(1280, 0, 1920, 1080), 1, QRect(1113, 722, 134, 116) },
        // A taller display below the primary: negative y lies under the primary's bottom.
        { { 500, -200 }, QRect(0, 0, 1920, 1080), 1, QRect(433, 1222, 134, 116) },
        // A scaled desktop: the 134 x 116 points in the screen's pixels.
        { { 1000, 600 }, QRect(0, 0, 3840, 2160), 2, QRect(866, 1444, 268, 232) },
        { { 500, 300 }, QRect(0, 0, 1920, 1080), 1.5, QRect(400, 693, 201, 174) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MagnifierCapture::area(c.pointer, c.primary, c.scale), c.area) << c.scale;
}

class OverlayWindowSetTest : public testing::Test {
protected:
    // The square of `side` centred on a bottom-left point, as the server places it.
    QRect screenRect(double x, double y, double side)
    {
        const QRect primary = QGuiApplication::primaryScreen()->geometry();
        return QRect(static_cast<int>(primary.x() + x - side / 2),
            static_cast<int>(primary.y() + primary.height() - y - side / 2), static_cast<int>(side),
            static_cast<int>(side));
    }
    CursorOverlayWindowSet windows { false };
};

TEST_F(OverlayWindowSetTest, PointerWindowSizeAndPlace)
{
    struct Case {
        bool custom;
        std::optional<CursorStyle> style;
        bool highlight;
        int side;
        bool drawnCursor;
    };
    const Case cases[] = {
        { true, CursorStyle::arrow, false, 48, true },
        { true, std::nullopt, true, 48, false },
        { false, CursorStyle::arrow, true, 70, false },
    };
    for (const auto& c : cases) {
        windows.configureCustomCursor(c.style, 24, c.custom, true, true, std::nullopt);
        windows.setHighlightVisible(c.highlight);
        windows.mouseEvent(Type::mouseMoved, { 100, 100 }, false);
        auto& w = windows.pointerWindow();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.windowTitle(), "Mouse Pointer");
        EXPECT_EQ(w.geometry(), screenRect(100, 100, c.side));
        EXPECT_EQ(dynamic_cast<CustomCursorView*>(w.content()) != nullptr, c.drawnCursor);
    }
    // A scroll leaves it in place; switching the highlight off takes it down at once.
    windows.mouseEvent(Type::scrollWheel, { 300, 300 }, false);
    EXPECT_EQ(windows.pointerWindow().geometry(), screenRect(100, 100, 70));
    windows.setHighlightVisible(false);
    EXPECT_FALSE(windows.pointerWindow().isVisible());
}

TEST_F(OverlayWindowSetTest, HiddenOverlaysStayDownUntilLetBackAndMoved)
{
    windows.setHighlightVisible(true);
    windows.setOverlaysHidden(true);
    windows.monitoringStarted();
    windows.mouseEvent(Type::mouseMoved, { 50, 50 }, false);
    EXPECT_FALSE(windows.pointerWindow().isVisible());
    windows.setOverlaysHidden(false);
    EXPECT_FALSE(windows.pointerWindow().isVisible());
    windows.mouseEvent(Type::mouseMoved, { 50, 50 }, false);
    EXPECT_TRUE(windows.pointerWindow().isVisible());
    windows.monitoringStopped();
    EXPECT_FALSE(windows.pointerWindow().isVisible());
    EXPECT_FALSE(windows.magnifierWindow().isVisible());
    EXPECT_FALSE(windows.rippleWindow().isVisible());
}

TEST_F(OverlayWindowSetTest, EachRippleKeepsItsFullTime)
{
    windows.clickAccepted({ 200, 200 }, ClickType::leftClick);
    auto& ripple = windows.rippleWindow();
    EXPECT_TRUE(ripple.isVisible());
    EXPECT_EQ(ripple.geometry(), screenRect(200, 200, 200));
    QElapsedTimer sinceSecond;
    // A second click 0.4 s later: the first click's removal step must not take its ripple.
    QTimer::singleShot(400, [&] {
        windows.clickAccepted({ 300, 300 }, ClickType::rightClick);
        sinceSecond.start();
    });
    ASSERT_TRUE(qv::test::waitUntil([&] { return sinceSecond.isValid() && !ripple.isVisible(); }));
    EXPECT_GE(sinceSecond.elapsed(), 550);
    EXPECT_EQ(ripple.geometry(), screenRect(300, 300, 200));
}

TEST_F(OverlayWindowSetTest, MovesWithinARefreshShowTheLatestAndLoseNoneAtTheEnd)
{
    windows.setHighlightVisible(true);
    auto& w = windows.pointerWindow();
    windows.mouseEvent(Type::mouseMoved, { 100, 100 }, false); // the first shows at once
    EXPECT_EQ(w.geometry(), screenRect(100, 100, 70));
    // Fifty moves in a burst: at most one shows in each three quarters of a refresh (12.5 ms at
    // 60 Hz), however long a loaded machine takes over the burst.
    QElapsedTimer burst;
    burst.start();
    int shown = 0;
    for (int i = 1; i <= 50; ++i) {
        const QRect before = w.geometry();
        windows.mouseEvent(Type::mouseMoved, { 100.0 + i, 100 }, false);
        shown += w.geometry() != before;
    }
    const double refreshes = burst.nsecsElapsed() / 12.5e6;
    EXPECT_LE(shown, 1 + static_cast<int>(refreshes)) << refreshes << " refreshes";
    ASSERT_TRUE(qv::test::waitUntil([&] { return w.geometry() == screenRect(150, 100, 70); }));
    // A press shows at once, however soon after a move.
    windows.mouseEvent(Type::mouseMoved, { 130, 100 }, false);
    windows.mouseEvent(Type::leftMouseDown, { 140, 100 }, false);
    EXPECT_EQ(w.geometry(), screenRect(140, 100, 70));
}

// A window that follows the pointer draws again only when its picture changes; the picture it
// keeps is the new view's.
TEST(OverlayWindow, DrawsAgainOnlyWhenTheLookChanges)
{
    OverlayWindow w("Mouse Pointer", { 0, 0, 70, 70 }, OverlayWindow::kScreenSaverLevel, true);
    struct Case {
        const char* what;
        std::unique_ptr<OverlayView> view;
        bool drawn;
    };
    Case cases[] = {
        { "rings", std::make_unique<MousePointerView>(Type::mouseMoved, true), true },
        { "the same rings", std::make_unique<MousePointerView>(Type::leftMouseUp, true), false },
        { "held rings", std::make_unique<MousePointerView>(Type::leftMouseDown, true), true },
        { "held by a drag", std::make_unique<MousePointerView>(Type::leftMouseDragged, true),
            false },
        { "with the dot", std::make_unique<MousePointerView>(Type::leftMouseDragged, false), true },
        { "an arrow",
            std::make_unique<CustomCursorView>(
                Type::mouseMoved, CursorStyle::arrow, 35, false, true, true),
            true },
        { "the arrow while animating",
            std::make_unique<CustomCursorView>(
                Type::mouseMoved, CursorStyle::arrow, 35, true, true, true),
            false },
        { "a right-held arrow",
            std::make_unique<CustomCursorView>(
                Type::rightMouseDown, CursorStyle::arrow, 35, true, true, true),
            true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = w.pictureCount();
        const OverlayView* view = c.view.get();
        w.setContent(std::move(c.view));
        EXPECT_EQ(w.content(), view);
        EXPECT_EQ(w.pictureCount() > before, c.drawn);
    }
    // The shape is the arrow's, not the square's.
    EXPECT_FALSE(w.mask().isEmpty());
    EXPECT_FALSE(w.mask().contains(QPoint(69, 69)));

    // The arrow shown pulses: the window draws it again as it grows.
    auto* arrow = dynamic_cast<CustomCursorView*>(w.content());
    ASSERT_NE(arrow, nullptr);
    arrow->setAnimating(false);
    const int before = w.pictureCount();
    arrow->setAnimating(true);
    arrow->scalePulse()->pause();
    arrow->scalePulse()->setCurrentTime(150);
    EXPECT_GT(w.pictureCount(), before);
    EXPECT_NE(w.render(),
        paint(CustomCursorView(Type::rightMouseDown, CursorStyle::arrow, 35, true, true, true),
            { 70, 70 }))
        << "drawn grown";
}

TEST(OverlayWindow, TheMagnifierDrawsAgainOnlyWhenThePixelsBeneathChange)
{
    OverlayWindow w("Screen Magnifier", { 0, 0, 402, 348 }, OverlayWindow::kFloatingLevel, true);
    auto picture = [](QColor colour, QPoint dot = QPoint(-1, -1)) {
        QImage image(134, 116, QImage::Format_RGB32);
        image.fill(colour);
        if (image.rect().contains(dot))
            image.setPixel(dot, qRgb(255, 255, 255));
        return image;
    };
    const struct {
        const char* what;
        QImage picture;
        bool drawn;
    } cases[] = {
        { "grey", picture(Qt::darkGray), true },
        { "the same grey elsewhere", picture(Qt::darkGray), false },
        { "one pixel lighter", picture(Qt::darkGray, QPoint(133, 115)), true },
        { "the same again", picture(Qt::darkGray, QPoint(133, 115)), false },
        { "blue", picture(Qt::blue), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = w.pictureCount();
        w.setContent(std::make_unique<ScreenMagnifierView>(c.picture, Type::mouseMoved));
        EXPECT_EQ(w.pictureCount() > before, c.drawn);
        EXPECT_EQ(w.render().pixel(200, 170), c.picture.pixel(66, 56));
    }
}

TEST(OverlayWindow, TheMagnifiersShapeLeavesOutOnlyWhatLiesPastTheScreen)
{
    OverlayWindow w("Screen Magnifier", { 0, 0, 402, 348 }, OverlayWindow::kFloatingLevel, true);
    QImage inside(134, 116, QImage::Format_ARGB32_Premultiplied);
    inside.fill(Qt::darkGray);
    // Near the screen's left edge: the first 20 points of the area lie past it, unread.
    QImage atEdge = inside.copy();
    for (int y = 0; y < atEdge.height(); ++y)
        for (int x = 0; x < 20; ++x)
            atEdge.setPixel(x, y, 0);
    const struct {
        const char* what;
        QImage picture;
        bool leftPartShown;
    } cases[] = {
        { "inside the screen", inside, true },
        { "at its edge", atEdge, false },
        { "inside again", inside, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w.setContent(std::make_unique<ScreenMagnifierView>(c.picture, Type::mouseMoved));
        EXPECT_EQ(w.mask().contains(QPoint(30, 170)), c.leftPartShown);
        EXPECT_TRUE(w.mask().contains(QPoint(200, 170)));
        EXPECT_TRUE(w.mask().contains(QPoint(401, 347)));
        EXPECT_EQ(qAlpha(w.render().pixel(30, 170)), c.leftPartShown ? 255 : 0);
    }
}

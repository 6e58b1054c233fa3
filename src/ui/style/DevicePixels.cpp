/*
 * Converts global coordinates by finding the screen that holds them and scaling about that
 * screen's top-left corner. Logical input finds its screen through Qt, while pixel input is tested
 * against frames computed from each screen's geometry and ratio. Window-local lengths need no
 * screen, only the caller's scale. Without screens, global coordinates pass through unscaled.
 */
#include "ui/style/DevicePixels.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <limits>

namespace qv::ui::DevicePixels {
namespace {

QScreen* screenAtLogical(const QPointF& logical)
{
    const QPoint point = logical.toPoint();
    if (QScreen* screen = QGuiApplication::screenAt(point))
        return screen;
    // Reached for points in a gap between screens or off the desktop; null only when there is no
    // screen.
    return QGuiApplication::primaryScreen();
}

QPointF mapThrough(const QPointF& point, const QPointF& origin, double factor)
{
    // The origin stays fixed: with origin 1920 and factor 2, 2000 becomes 1920 + 80 * 2 = 2080,
    // and factor 0.5 leads back to 2000.
    return origin + (point - origin) * factor;
}

} // namespace

double scaleAt(const QPoint& logical)
{
    const QScreen* screen = screenAtLogical(logical);
    return screen ? screen->devicePixelRatio() : 1.0;
}

QRect pixelFrameOf(const QScreen& screen)
{
    const QRect logical = screen.geometry();
    const double factor = screen.devicePixelRatio();
    // Only the size is scaled: 1280 x 720 at 1.5 gives 1920 x 1080 at the same corner.
    return { logical.topLeft(),
        QSize(static_cast<int>(std::lround(logical.width() * factor)),
            static_cast<int>(std::lround(logical.height() * factor))) };
}

QScreen* screenAtPixel(const QPoint& pixels)
{
    QScreen* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::max();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect frame = pixelFrameOf(*screen);
        if (frame.contains(pixels))
            return screen;
        // Zero when the point lies within the frame's columns. QRect's right() is the last column
        // inside, so for columns 0 to 1919, x = 1930 is 11 away.
        const double dx = std::max({ frame.left() - pixels.x(), 0, pixels.x() - frame.right() });
        const double dy = std::max({ frame.top() - pixels.y(), 0, pixels.y() - frame.bottom() });
        const double distance = dx * dx + dy * dy;
        // The squared distance is enough for comparing, and on a tie the earlier screen in Qt's
        // list wins.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = screen;
        }
    }
    return nearest;
}

double scaleAtPixel(const QPoint& pixels)
{
    const QScreen* screen = screenAtPixel(pixels);
    return screen ? screen->devicePixelRatio() : 1.0;
}

QRect primaryPixelFrame()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? pixelFrameOf(*screen) : QRect();
}

QRect desktopPixelFrame()
{
    QRect whole;
    // The union starts from a null rectangle, which adds no area of its own.
    for (const QScreen* screen : QGuiApplication::screens())
        whole |= pixelFrameOf(*screen);
    return whole;
}

QPoint toPixels(const QPointF& logical)
{
    const QScreen* screen = screenAtLogical(logical);
    if (!screen)
        return logical.toPoint();
    const QPointF mapped
        = mapThrough(logical, screen->geometry().topLeft(), screen->devicePixelRatio());
    return { static_cast<int>(std::lround(mapped.x())), static_cast<int>(std::lround(mapped.y())) };
}

QRect toPixels(const QRectF& logical)
{
    const QScreen* screen = screenAtLogical(logical.topLeft());
    if (!screen)
        return logical.toAlignedRect();
    const double factor = screen->devicePixelRatio();
    const QPointF origin = screen->geometry().topLeft();
    const QPointF topLeft = mapThrough(logical.topLeft(), origin, factor);
    const QPointF bottomRight = mapThrough(logical.bottomRight(), origin, factor);
    // Both corners are rounded, not the size, so neighbours still meet: at 1.5 from origin 0,
    // spans 0 to 1 and 1 to 2 become 0 to 2 and 2 to 3.
    const QPoint start(
        static_cast<int>(std::lround(topLeft.x())), static_cast<int>(std::lround(topLeft.y())));
    const QPoint end(static_cast<int>(std::lround(bottomRight.x())),
        static_cast<int>(std::lround(bottomRight.y())));
    // Built from a size because QRect's two-point constructor counts the end corner as inside,
    // which would add a pixel each way.
    return { start, QSize(end.x() - start.x(), end.y() - start.y()) };
}

QPointF toLogical(const QPointF& pixels)
{
    const QScreen* screen = screenAtPixel(pixels.toPoint());
    if (!screen)
        return pixels;
    return mapThrough(pixels, screen->geometry().topLeft(), 1.0 / screen->devicePixelRatio());
}

QRectF toLogical(const QRectF& pixels)
{
    const QScreen* screen = screenAtPixel(pixels.topLeft().toPoint());
    if (!screen)
        return pixels;
    const double factor = 1.0 / screen->devicePixelRatio();
    const QPointF origin = screen->geometry().topLeft();
    // Nothing is rounded here, so the result can hold fractions of a unit.
    return { mapThrough(pixels.topLeft(), origin, factor), pixels.size() * factor };
}

QRect localToPixels(const QRectF& logical, double scale)
{
    // Starts round down and ends round up: at 1.5, a span from 1 to 3 covers pixels from 1 up to
    // 5, a width of 4.
    const int left = static_cast<int>(std::floor(logical.left() * scale));
    const int top = static_cast<int>(std::floor(logical.top() * scale));
    const int right = static_cast<int>(std::ceil(logical.right() * scale));
    const int bottom = static_cast<int>(std::ceil(logical.bottom() * scale));
    return { QPoint(left, top), QSize(right - left, bottom - top) };
}

QSize localToPixels(const QSizeF& logical, double scale)
{
    return { static_cast<int>(std::ceil(logical.width() * scale)),
        static_cast<int>(std::ceil(logical.height() * scale)) };
}

} // namespace qv::ui::DevicePixels

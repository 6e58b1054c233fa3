/*
 * Computes on the CPU how much of each pixel a rounded rectangle or circle covers, and uses that
 * to blend corners, cut tiles and build shadows. Coverage is measured at pixel centres, hence the
 * 0.5 added to coordinates throughout. Rounding a drawn picture takes two calls: the corner pixels
 * are saved before drawing and blended back afterwards, with the same rectangle and radius.
 * Shadows start as a white coverage image, which SpriteBuffer turns into a shadow and blurs, and
 * come back as pieces with their positions in output pixels. Pixels are accessed as QRgb, so
 * images must have 32 bits per pixel.
 */
#include "export/CompositorKernels.h"

#include "editing/SpriteBuffer.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace qv {

namespace {

// The pixels of `rect` grown to whole pixels, limited to the image.
QRect pixelBox(const QRectF& rect, const QSize& bounds)
{
    const int left = static_cast<int>(std::floor(rect.left()));
    const int top = static_cast<int>(std::floor(rect.top()));
    const int right = static_cast<int>(std::ceil(rect.right()));
    const int bottom = static_cast<int>(std::ceil(rect.bottom()));
    // The two-point QRect includes its last pixel, while the ceilings lie one past it: 10.2 to
    // 20.5 gives pixels 10 to 20.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))
        .intersected(QRect(QPoint(0, 0), bounds));
}

// The corner boxes of a rounded rectangle: top-left, top-right, bottom-left, bottom-right.
std::array<QRectF, 4> cornerRects(const QRectF& rect, double r)
{
    return { QRectF(rect.left(), rect.top(), r, r), QRectF(rect.right() - r, rect.top(), r, r),
        QRectF(rect.left(), rect.bottom() - r, r, r),
        QRectF(rect.right() - r, rect.bottom() - r, r, r) };
}

// Coverage of a pixel by a shape, as an image of its bounding pixels (white premultiplied).
QImage coverageImage(const QRectF& shape, double radius, bool circle, QPoint& origin)
{
    // One pixel of margin on each side leaves room for the soft edge: a shape from 10 to 20 gets
    // an image from 9 to 21. `origin` tells the caller where that image lies.
    const int left = static_cast<int>(std::floor(shape.left())) - 1;
    const int top = static_cast<int>(std::floor(shape.top())) - 1;
    const int right = static_cast<int>(std::ceil(shape.right())) + 1;
    const int bottom = static_cast<int>(std::ceil(shape.bottom())) + 1;
    origin = QPoint(left, top);
    QImage image(
        std::max(1, right - left), std::max(1, bottom - top), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double px = left + x + 0.5, py = top + y + 0.5;
            const float c = circle ? CompositorKernels::circleCoverage(
                                px, py, shape.center(), std::min(shape.width(), shape.height()) / 2)
                                   : CompositorKernels::roundedRectCoverage(px, py, shape, radius);
            // The same value in all four channels is premultiplied white; a coverage of 0.5 gives
            // 128.
            const int v = static_cast<int>(c * 255 + 0.5f);
            line[x] = qRgba(v, v, v, v);
        }
    }
    return image;
}

QImage scaledAlpha(const QImage& image, const std::function<float(int, int)>& keep)
{
    // This shares its pixels with `image` until scanLine detaches it, so the argument stays
    // unchanged.
    QImage out = image;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const float k = keep(x, y);
            if (k >= 1)
                continue;
            const int a = static_cast<int>(qAlpha(line[x]) * k + 0.5f);
            // The colour is dropped here but kept where k is 1, so this suits only pictures that
            // are black throughout, differing in alpha.
            line[x] = qRgba(0, 0, 0, a);
        }
    }
    return out;
}

} // namespace

float CompositorKernels::roundedRectCoverage(double x, double y, const QRectF& rect, double r)
{
    const double hw = rect.width() / 2, hh = rect.height() / 2;
    // NaN and negative radii become 0, and a radius beyond half the shorter side is cut down to
    // it.
    r = std::clamp(std::isnan(r) ? 0.0 : r, 0.0, std::max(0.0, std::min(hw, hh)));
    // qx and qy measure how far the point lies beyond the inner rectangle that remains when the
    // radius is taken off each side; negative means within it.
    const double qx = std::abs(x - rect.center().x()) - (hw - r);
    const double qy = std::abs(y - rect.center().y()) - (hh - r);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    // Signed distance to the outline, negative inside. For a 100 × 60 rectangle at the origin with
    // r = 10, the point (99.5, 30) gives 9.5 - 10 = -0.5, which is full coverage; (100.5, 30)
    // gives 0.5, which is none.
    const double distance = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
    return static_cast<float>(std::clamp(0.5 - distance, 0.0, 1.0));
}

float CompositorKernels::circleCoverage(double x, double y, QPointF center, double radius)
{
    const double d = std::hypot(x - center.x(), y - center.y());
    // The soft edge lies wholly inside the circle, from 1 at radius - 1 down to 0 at the radius,
    // whereas the rounded rectangle's is centred on its outline.
    return static_cast<float>(std::clamp(radius - d, 0.0, 1.0));
}

CompositorKernels::CornerBackup CompositorKernels::saveCorners(
    const QImage& image, const QRectF& rect, double radius)
{
    CornerBackup backup;
    // The boxes stay empty without a radius, which makes restoreOutside do nothing.
    if (!(radius > 0))
        return backup;
    const auto corners = cornerRects(rect, radius);
    for (int i = 0; i < 4; ++i) {
        backup.boxes[i] = pixelBox(corners[i], image.size());
        // The copy has to be taken before the picture is drawn, as it holds what the corners will
        // show again.
        if (!backup.boxes[i].isEmpty())
            backup.pixels[i] = image.copy(backup.boxes[i]);
    }
    return backup;
}

void CompositorKernels::restoreOutside(
    QImage& image, const CornerBackup& backup, const QRectF& rect, double radius)
{
    // Only the corner boxes are touched; along the straight edges the drawing itself has to stay
    // within `rect`.
    for (int i = 0; i < 4; ++i) {
        const QRect box = backup.boxes[i];
        if (box.isEmpty() || backup.pixels[i].isNull())
            continue;
        for (int y = 0; y < box.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(box.top() + y)) + box.left();
            const auto* under = reinterpret_cast<const QRgb*>(backup.pixels[i].constScanLine(y));
            for (int x = 0; x < box.width(); ++x) {
                const float m
                    = roundedRectCoverage(box.left() + x + 0.5, box.top() + y + 0.5, rect, radius);
                // Fully covered pixels keep what was drawn over them.
                if (m >= 1)
                    continue;
                const QRgb a = line[x], b = under[x];
                const auto mix = [m](int over, int below) {
                    // With 200 over 100 and m = 0.25 the result is 125. It always lies between the
                    // two values, so it cannot leave 0...255.
                    return static_cast<int>(below + (over - below) * m + 0.5f);
                };
                line[x] = qRgba(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)),
                    mix(qBlue(a), qBlue(b)), mix(qAlpha(a), qAlpha(b)));
            }
        }
    }
}

void CompositorKernels::cutToRoundedRect(QImage& tile, const QRectF& rect, double radius)
{
    const auto keep
        = [&](int x, int y) { return roundedRectCoverage(x + 0.5, y + 0.5, rect, radius); };
    // Rows and columns outside the rectangle, then its corners.
    for (int y = 0; y < tile.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
        // Rows wholly between the corner arcs. For a rectangle from 0 to 60 with radius 10 these
        // are rows 10 to 49.
        const bool rowInside
            = y >= std::ceil(rect.top() + radius) && y + 1 <= std::floor(rect.bottom() - radius);
        for (int x = 0; x < tile.width(); ++x) {
            const bool columnInside
                = x >= std::ceil(rect.left()) && x + 1 <= std::floor(rect.right());
            const bool middle = x >= std::ceil(rect.left() + radius)
                && x + 1 <= std::floor(rect.right() - radius);
            // Pixels in this cross are wholly inside, so the costlier coverage is worked out only
            // for edges, corners and what lies outside.
            if ((rowInside && columnInside)
                || (middle && y >= std::ceil(rect.top()) && y + 1 <= std::floor(rect.bottom())))
                continue;
            const float k = keep(x, y);
            if (k >= 1)
                continue;
            const QRgb p = line[x];
            // Colour and alpha shrink together, as premultiplied pixels require.
            line[x] = qRgba(int(qRed(p) * k + 0.5f), int(qGreen(p) * k + 0.5f),
                int(qBlue(p) * k + 0.5f), int(qAlpha(p) * k + 0.5f));
        }
    }
}

void CompositorKernels::cutToCircle(QImage& tile, const QRectF& frame)
{
    const QPointF center = frame.center();
    // The largest circle that fits the frame, centred in it; in a frame that is not square the
    // longer side loses its ends.
    const double radius = std::min(frame.width(), frame.height()) / 2;
    for (int y = 0; y < tile.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < tile.width(); ++x) {
            const float k = circleCoverage(x + 0.5, y + 0.5, center, radius);
            if (k >= 1)
                continue;
            const QRgb p = line[x];
            line[x] = qRgba(int(qRed(p) * k + 0.5f), int(qGreen(p) * k + 0.5f),
                int(qBlue(p) * k + 0.5f), int(qAlpha(p) * k + 0.5f));
        }
    }
}

CompositorKernels::Shadow CompositorKernels::screenShadow(const QRectF& frame, double radius,
    double opacity, double blur, double offsetY, QSize outputSize)
{
    Shadow shadow;
    // An empty shadow has no pieces, so drawing it does nothing.
    if (!(opacity > 0) || outputSize.isEmpty() || frame.isEmpty())
        return shadow;
    QPoint origin;
    // Only the shape is moved by offsetY; the cuts below use the unmoved frame, since that is
    // where the screen will lie.
    const QImage shape = coverageImage(frame.translated(0, offsetY), radius, false, origin);
    const double sigma = std::max(0.0, blur) / 2;
    // How far the blur reaches, read off a single pixel blurred alike.
    const int reach = -SpriteBuffer(1, 1, 1).gaussianBlurred(sigma).originX();
    // The blurred shadow covers the shape grown by the reach. Only its part outside the screen
    // is kept: rows above and below the corners, columns beside them.
    const QPoint place = origin - QPoint(reach, reach);
    // From here to the pieces, coordinates count from `place`, the top left of the blurred shadow.
    const int w = shape.width() + 2 * reach, h = shape.height() + 2 * reach;
    // The extra pixel lets the pieces reach slightly under the screen, so no gap opens at its
    // edge. With top 100, radius 20, offsetY 10 and reach 30, place.y is 79 and innerTop is 42,
    // which is output row 121.
    const int innerTop = std::clamp(int(std::ceil(frame.top() + radius)) + 1 - place.y(), 0, h);
    const int innerBottom
        = std::clamp(int(std::floor(frame.bottom() - radius)) - 1 - place.y(), innerTop, h);
    const int innerLeft = std::clamp(int(std::ceil(frame.left())) + 1 - place.x(), 0, w);
    // Using innerLeft as the lower limit keeps the right piece from overlapping the left one when
    // the frame is very narrow.
    const int innerRight = std::clamp(int(std::floor(frame.right())) - 1 - place.x(), innerLeft, w);
    // Each piece is blurred from the part of the shape within the blur's reach of it, which
    // gives it exactly the pixels of the whole blur at a fraction of the memory and time.
    const QRect shapeRect(origin, shape.size());
    const auto add = [&](const QRect& part) {
        if (part.width() <= 0 || part.height() <= 0)
            return;
        const QRect target = part.translated(place); // output pixels
        const QRect source = target.adjusted(-reach, -reach, reach, reach).intersected(shapeRect);
        QImage piece(part.size(), QImage::Format_ARGB32_Premultiplied);
        // A part with no shape within reach stays transparent.
        piece.fill(Qt::transparent);
        if (!source.isEmpty()) {
            // The cut-out is given its place in output pixels, so the blurred sprite's origin is
            // in output pixels too and can be subtracted from `target` below.
            const SpriteBuffer blurred = SpriteBuffer::fromImage(
                shape.copy(source.translated(-origin)), source.x(), source.y())
                                             .shadow(std::min(opacity, 1.0))
                                             .gaussianBlurred(sigma);
            piece
                = blurred.toImage().copy(target.translated(-blurred.originX(), -blurred.originY()));
        }
        // Nothing inside the screen's rounded rectangle: the screen covers it.
        piece = scaledAlpha(piece, [&](int x, int y) {
            // The shadow takes the share of an edge pixel that the screen leaves free: at coverage
            // 0.25 an alpha of 80 becomes 60.
            return 1
                - roundedRectCoverage(target.x() + x + 0.5, target.y() + y + 0.5, frame, radius);
        });
        shadow.pieces.push_back({ std::move(piece), target.topLeft() });
    };
    // The four pieces do not overlap, so no pixel is darkened twice. The first two span the full
    // width and hold the corners; the side pieces fill only the rows between and are skipped when
    // there are none.
    add(QRect(0, 0, w, innerTop));
    add(QRect(0, innerBottom, w, h - innerBottom));
    add(QRect(0, innerTop, innerLeft, innerBottom - innerTop));
    add(QRect(innerRight, innerTop, w - innerRight, innerBottom - innerTop));
    return shadow;
}

CompositorKernels::Shadow CompositorKernels::cameraShadow(
    const QRectF& frame, double radius, double opacity, double blur, double drop, bool circle)
{
    Shadow shadow;
    if (!(opacity > 0) || frame.isEmpty())
        return shadow;
    QPoint origin;
    const QImage shape = coverageImage(frame.translated(0, drop), radius, circle, origin);
    const SpriteBuffer fill
        = SpriteBuffer::fromImage(shape, origin.x(), origin.y()).shadow(std::min(opacity, 1.0));
    // The sharp shape is combined with its own blurred copy, so the shadow stays dense near the
    // camera and fades outwards. Unlike the screen's shadow, it is not cut out beneath the
    // picture.
    const SpriteBuffer both
        = SpriteBuffer::over(fill, fill.gaussianBlurred(std::max(0.0, blur) / 2));
    // The position comes from the combined sprite, because blurring extends it beyond the shape's
    // own origin.
    shadow.pieces.push_back({ both.toImage(), QPoint(both.originX(), both.originY()) });
    return shadow;
}

} // namespace qv

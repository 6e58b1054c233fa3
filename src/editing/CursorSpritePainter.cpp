/*
 * Composes the arrow sprite with its shadow and blur and puts it on the preview or into an export
 * frame. Both paths split the tip into a whole pixel and a fraction: the fraction goes into the
 * sprite, the whole pixel into its placement, so the cursor moves smoothly between pixels. The
 * preview goes through a QPainter and adds fading and stretch; the export blends shadow and cursor
 * layers straight into the image. The sprite cache is passed in by the caller.
 */
#include "editing/CursorSpritePainter.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr double kShadowOpacity = 0.5;

// The tip's pixel and the fraction of it, for a point in pixels.
std::pair<QPoint, QPointF> splitPixel(QPointF point)
{
    // Floor, not truncation, keeps the fraction from 0 up to 1 left of and above the origin too:
    // -0.25 becomes pixel -1 and fraction 0.75.
    const double x = std::floor(point.x()), y = std::floor(point.y());
    return { QPoint(static_cast<int>(x), static_cast<int>(y)),
        QPointF(point.x() - x, point.y() - y) };
}

bool isFinite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

SpriteBuffer CursorSpritePainter::composePreview(CursorSpriteCache& cache, double edgePoints,
    double pixelRatio, QPointF tipFraction, double blurStrength)
{
    // The reference points into the cache, so no other cache call may come before its last use
    // below.
    const SpriteBuffer& arrow = cache.previewArrow(edgePoints, pixelRatio);
    if (arrow.isEmpty())
        return {};
    const SpriteBuffer cursor = arrow.shifted(tipFraction.x(), tipFraction.y());
    // Blur and offset are given in points and scaled to pixels: at ratio 2 the blur is 4 and the
    // shadow sits 2 pixels right of and below the cursor.
    const SpriteBuffer shadow = arrow.shadow(kShadowOpacity)
                                    .gaussianBlurred(2 * pixelRatio, tipFraction.x() + pixelRatio,
                                        tipFraction.y() + pixelRatio);
    SpriteBuffer composed = SpriteBuffer::over(cursor, shadow);
    // previewOpacity() and previewStretch() use the same 0.5 threshold; keep the three equal, so
    // that a cursor without blur is also drawn opaque and unstretched.
    if (blurStrength > 0.5)
        composed = composed.gaussianBlurred(blurStrength * 0.5 * pixelRatio);
    return composed;
}

double CursorSpritePainter::previewOpacity(double blurStrength)
{
    if (!(blurStrength > 0.5))
        return 1;
    // Stronger blur fades the cursor, but a fast cursor never vanishes.
    return std::max(0.5, 1 - blurStrength * 0.1);
}

QSizeF CursorSpritePainter::previewStretch(double blurStrength, double blurAngle)
{
    if (!(blurStrength > 0.5))
        return { 1, 1 };
    // The absolute values make opposite directions stretch alike and keep both factors at 1 or
    // more. Strength 5 at angle 0 gives 1.1 by 1.
    return { 1 + blurStrength * 0.02 * std::abs(std::cos(blurAngle)),
        1 + blurStrength * 0.02 * std::abs(std::sin(blurAngle)) };
}

void CursorSpritePainter::drawPreviewCursor(QPainter& painter, CursorSpriteCache& cache,
    QPointF hotspot, double edgePoints, double blurStrength, double blurAngle)
{
    if (!(edgePoints > 0) || !isFinite(hotspot))
        return;
    const QTransform world = painter.worldTransform();
    const double deviceRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSizeF stretch = previewStretch(blurStrength, blurAngle);
    const bool stretched = stretch != QSizeF(1, 1);

    painter.save();
    painter.setOpacity(painter.opacity() * previewOpacity(blurStrength));
    // With a plain move and scale the sprite is made for the device's pixels and put down
    // pixel for pixel, its fraction of a pixel already in it; any other transform draws it
    // through the transform.
    const bool plain
        = world.type() <= QTransform::TxScale && world.m11() > 0 && world.m11() == world.m22();
    if (plain) {
        const double pixelRatio = deviceRatio * world.m11();
        // With a device ratio of 2 and a world shift of (10, 0), a tip at (5.25, 3) lands on
        // (30.5, 6): pixel (30, 6), fraction (0.5, 0).
        const QPointF deviceTip = world.map(hotspot) * deviceRatio;
        // Checked before the conversion to int, which is undefined for values out of range; the
        // limit also leaves room to add the sprite's origin.
        if (!isFinite(deviceTip) || std::abs(deviceTip.x()) > 1e9
            || std::abs(deviceTip.y()) > 1e9) {
            painter.restore();
            return;
        }
        const auto [pixel, fraction] = splitPixel(deviceTip);
        const SpriteBuffer composed
            = composePreview(cache, edgePoints, pixelRatio, fraction, blurStrength);
        if (!composed.isEmpty()) {
            QImage image = composed.toImage();
            // With the device's own ratio on the image and the transform reset, one image pixel
            // covers one device pixel. Positions are then divided by deviceRatio, because the
            // painter still works in logical units.
            image.setDevicePixelRatio(deviceRatio);
            painter.resetTransform();
            if (stretched) {
                const QPointF centre
                    = (deviceTip + QPointF(edgePoints, edgePoints) * (pixelRatio / 2))
                    / deviceRatio;
                // Moves the square's centre to the origin, scales, and moves it back, so the
                // stretch grows evenly about the centre.
                painter.setWorldTransform(QTransform::fromTranslate(-centre.x(), -centre.y())
                    * QTransform::fromScale(stretch.width(), stretch.height())
                    * QTransform::fromTranslate(centre.x(), centre.y()));
            }
            // Filtering would only soften an unstretched sprite, which already lies on whole
            // pixels.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, stretched);
            const QPointF topLeft(pixel.x() + composed.originX(), pixel.y() + composed.originY());
            painter.drawImage(topLeft / deviceRatio, image);
        }
    } else {
        // The square root of the determinant is the mean scale: 2 by 8 gives 4. The painter's
        // transform makes up the difference.
        const double pixelRatio = deviceRatio * std::sqrt(std::abs(world.determinant()));
        const SpriteBuffer composed
            = composePreview(cache, edgePoints, pixelRatio, {}, blurStrength);
        if (!composed.isEmpty()) {
            QImage image = composed.toImage();
            image.setDevicePixelRatio(pixelRatio);
            const QPointF centre = hotspot + QPointF(edgePoints, edgePoints) / 2;
            // The stretch comes before the world transform, so it follows the painter's own axes,
            // even rotated ones.
            painter.setWorldTransform(QTransform::fromTranslate(-centre.x(), -centre.y())
                * QTransform::fromScale(stretch.width(), stretch.height())
                * QTransform::fromTranslate(centre.x(), centre.y()) * world);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(
                hotspot + QPointF(composed.originX(), composed.originY()) / pixelRatio, image);
        }
    }
    painter.restore();
}

CursorSpritePainter::Layers CursorSpritePainter::exportLayers(CursorSpriteCache& cache,
    QPointF tipFraction, double outputScale, double cursorScale, double motionBlurAmount,
    double motionBlurAngle)
{
    // At output scale 2 and cursor scale 0.75 the length is 1.5 and the frame 36 pixels; the
    // shadow then gets a blur of 3 and an offset of 1.5.
    const double length = outputScale * cursorScale; // k · c
    const double frameSize = 24 * length;
    const SpriteBuffer& arrow = cache.exportArrow(frameSize / CursorSpriteCache::kExportDesignSize);
    if (arrow.isEmpty())
        return {};
    const double fx = tipFraction.x(), fy = tipFraction.y();
    Layers layers;
    // The shadow is smeared before its Gaussian (the order of two blurs makes no difference)
    // while it is still small and sharp.
    SpriteBuffer shadow = arrow.shadow(kShadowOpacity);
    if (motionBlurAmount > 0.01) {
        // The cursor scale is left out, so the click pulse does not change the smear: amount 0.5
        // at output scale 2 gives 30 pixels, and 15 for the shadow.
        const double radius = motionBlurAmount * 30 * outputScale;
        layers.cursor = arrow.directionalBlurred(radius, motionBlurAngle, fx, fy);
        shadow = shadow.directionalBlurred(radius * 0.5, motionBlurAngle);
    } else {
        layers.cursor = arrow.shifted(fx, fy);
    }
    // The shadow receives the tip's fraction here and not in the directional blur, so it is
    // applied once.
    layers.shadow = shadow.gaussianBlurred(2 * length, fx + length, fy + length);
    return layers;
}

SpriteBuffer CursorSpritePainter::composeExport(CursorSpriteCache& cache, QPointF tipFraction,
    double outputScale, double cursorScale, double motionBlurAmount, double motionBlurAngle)
{
    const Layers layers = exportLayers(
        cache, tipFraction, outputScale, cursorScale, motionBlurAmount, motionBlurAngle);
    return SpriteBuffer::over(layers.cursor, layers.shadow);
}

void CursorSpritePainter::drawExportCursor(QImage& frame, CursorSpriteCache& cache, QPointF hotspot,
    double outputScale, double cursorScale, double motionBlurAmount, double motionBlurAngle)
{
    // The same limit as in the preview, needed before splitPixel() converts to int; the frame is
    // left untouched.
    if (!isFinite(hotspot) || std::abs(hotspot.x()) > 1e9 || std::abs(hotspot.y()) > 1e9)
        return;
    const auto [pixel, fraction] = splitPixel(hotspot);
    // Shadow, then cursor, straight into the frame: the same as the cursor over its shadow laid
    // over the frame, without the composite in between.
    const Layers layers = exportLayers(
        cache, fraction, outputScale, cursorScale, motionBlurAmount, motionBlurAngle);
    // The shadow must go in first, or it would darken the cursor.
    layers.shadow.blendInto(frame, pixel);
    layers.cursor.blendInto(frame, pixel);
}

} // namespace qv

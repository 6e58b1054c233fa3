/*
 * Paints parts of the preview's canvas: shadow pieces, a video picture clipped to its shape, and
 * the cursor. Shadows and pictures are drawn in the painter's own coordinates. The cursor is first
 * converted to device pixels and drawn past the world transform, so that its sprites are made at
 * their final size. Painter state changed along the way is saved and restored.
 */
#include "ui/trimmer/CanvasPainting.h"

#include "editing/CursorSpriteCache.h"
#include "editing/CursorSpritePainter.h"
#include "platform/playback/VideoFrame.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qv::ui::canvasPainting {

namespace {

QRectF qRect(const platform::Rect& r)
{
    return QRectF(r.x, r.y, r.width, r.height);
}

bool isWhole(double value)
{
    return std::abs(value - std::round(value)) < 1e-9;
}

// Draws sprites with the tip on a device pixel's fraction: in device pixels, where the world
// transform no longer reaches.
void laySprites(
    QPainter& painter, const QPoint& pixel, std::initializer_list<const SpriteBuffer*> sprites)
{
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    painter.resetTransform();
    for (const SpriteBuffer* sprite : sprites) {
        if (sprite->isEmpty())
            continue;
        QImage image = sprite->toImage();
        image.setDevicePixelRatio(ratio);
        // With the world transform reset, the device's ratio still applies, so positions are
        // divided by it: device pixel 301 at ratio 2 is drawn at 150.5. Giving the image the same
        // ratio maps one of its pixels to one device pixel.
        painter.drawImage(
            QPointF(pixel.x() + sprite->originX(), pixel.y() + sprite->originY()) / ratio, image);
    }
    painter.restore();
}

} // namespace

void layShadow(
    QPainter& painter, const CompositorKernels::Shadow& shadow, const ScaleTransform& zoom)
{
    // Unscaled pieces moved by whole units need no smoothing; an offset of 3.5 or a scale of 2
    // turns it on.
    const bool plain = zoom.scale == 1 && isWhole(zoom.tx) && isWhole(zoom.ty);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !plain);
    for (const auto& piece : shadow.pieces) {
        // Position and size take the same scale, so pieces that touch still touch when zoomed: at
        // scale 2 with tx 5, a piece at x 10 and 40 wide lands at 25 and is 80 wide.
        const QRectF at(QPointF(piece.position.x() * zoom.scale + zoom.tx,
                            piece.position.y() * zoom.scale + zoom.ty),
            QSizeF(piece.image.size()) * zoom.scale);
        painter.drawImage(at, piece.image);
    }
    painter.restore();
}

void drawPicture(QPainter& painter, const std::shared_ptr<const platform::VideoFrame>& picture,
    const platform::Rect& target, const platform::Rect& source, const platform::Rect& clip,
    double radius, bool circle)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes.
    if (!(clip.width > 0) || !(clip.height > 0))
        return;
    painter.save();
    QPainterPath outline;
    if (circle)
        outline.addEllipse(qRect(clip));
    else
        outline.addRoundedRect(qRect(clip), radius, radius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(outline, Qt::IntersectClip);
    // Black remains where there is no picture or where `target` does not cover the clip.
    painter.fillRect(qRect(clip), Qt::black);
    if (picture && picture->width() > 0 && picture->height() > 0) {
        const double w = picture->width(), h = picture->height();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // `source` is in fractions of the picture: x 0.25 of a picture 1920 wide starts at pixel
        // 480.
        painter.drawImage(qRect(target), picture->image(),
            QRectF(source.x * w, source.y * h, source.width * w, source.height * h));
    }
    painter.restore();
}

void drawCursor(QPainter& painter, CursorSpriteCache& sprites, const CanvasLayout::Cursor& cursor)
{
    // Device pixels as the world transform and the device's ratio make them (a redirection's
    // offset, as in grab(), lies outside both).
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform world = painter.worldTransform();
    const QPointF tip = world.map(QPointF(cursor.tip.x, cursor.tip.y)) * ratio;
    // The casts to int below need finite values within its range, which the limit of 1e8 ensures.
    if (!std::isfinite(tip.x()) || !std::isfinite(tip.y()) || std::abs(tip.x()) > 1e8
        || std::abs(tip.y()) > 1e8)
        return;
    // floor() rather than truncation keeps the fraction from going negative: a tip at -0.25 gives
    // pixel -1 and fraction 0.75.
    const QPoint pixel(int(std::floor(tip.x())), int(std::floor(tip.y())));
    const QPointF fraction = tip - QPointF(pixel);
    // The vertical scale m22 stands for the whole transform, which presumes even scaling without
    // rotation. An output scale of 1.5, m22 of 0.5 and ratio 2 give k = 1.5.
    const double k = cursor.outputScale * world.m22() * ratio;
    if (cursor.shadowed) {
        // The shadow is listed first so that the cursor is drawn on top of it.
        const auto layers = CursorSpritePainter::exportLayers(sprites, fraction, k,
            cursor.cursorScale, cursor.motionBlurAmount, cursor.motionBlurAngle);
        laySprites(painter, pixel, { &layers.shadow, &layers.cursor });
    } else {
        // With k 1.5 and a cursor scale of 2, f is 72; dividing by the design size turns it into
        // the factor exportArrow() takes.
        const double f = 24 * k * cursor.cursorScale;
        const SpriteBuffer arrow = sprites.exportArrow(f / CursorSpriteCache::kExportDesignSize)
                                       .shifted(fraction.x(), fraction.y());
        laySprites(painter, pixel, { &arrow });
    }
}

} // namespace qv::ui::canvasPainting

#pragma once
// Draws the recorded cursor's arrow from the sprite cache: moved to the hotspot by a fraction of
// a pixel, shadowed and blurred on the small sprite, then laid over the target once.
// - The preview's look: a drop shadow (black at 50 %, blur radius 2 points, 1 point right and
//   down); at a blur strength above 0.5 a Gaussian blur of radius strength × 0.5 points over
//   cursor and shadow, a stretch about the cursor square's centre of strength × 2 % along each
//   axis in proportion to the direction of motion, and an opacity of 1 − strength × 0.1, never
//   below 0.5. A blur radius r is a Gaussian with standard deviation r.
// - The export's look, in output pixels with k = output height / 1080 and the cursor state's
//   scale c: the arrow at 24 · k · c pixels, a shadow at 50 % blurred by a standard deviation of
//   2 · k · c and offset k · c right and down; above a motion-blur amount of 0.01 a directional
//   blur of amount × 30 · k pixels (half that on the shadow) along the direction of motion.
//
// Thread: the caller's; the cache passed in belongs to one consumer on one thread.

#include "editing/CursorSpriteCache.h"
#include "editing/SpriteBuffer.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QSizeF>

namespace qv {

struct CursorSpritePainter {
    // The preview cursor for a square of `edgePoints` at `pixelRatio` device pixels per point,
    // with its tip at `tipFraction` (0...1 on each axis) of the device pixel at (0, 0), shadow
    // and blur applied; stretch and opacity are the drawing's.
    static SpriteBuffer composePreview(CursorSpriteCache& cache, double edgePoints,
        double pixelRatio, QPointF tipFraction, double blurStrength);
    // Draws it with the arrow's tip on `hotspot` (the painter's logical coordinates).
    static void drawPreviewCursor(QPainter& painter, CursorSpriteCache& cache, QPointF hotspot,
        double edgePoints, double blurStrength, double blurAngle);
    // 1 up to a strength of 0.5, then 1 − strength × 0.1, never below 0.5.
    static double previewOpacity(double blurStrength);
    // The stretch factors along x and y; (1, 1) up to a strength of 0.5.
    static QSizeF previewStretch(double blurStrength, double blurAngle);

    // The export cursor and its shadow for an output `outputScale` (height / 1080) and cursor
    // state scale `cursorScale`, the tip at `tipFraction` of the pixel at (0, 0), motion blur
    // applied; and the two laid one over the other.
    struct Layers {
        SpriteBuffer cursor, shadow;
    };
    static Layers exportLayers(CursorSpriteCache& cache, QPointF tipFraction, double outputScale,
        double cursorScale, double motionBlurAmount, double motionBlurAngle);
    static SpriteBuffer composeExport(CursorSpriteCache& cache, QPointF tipFraction,
        double outputScale, double cursorScale, double motionBlurAmount, double motionBlurAngle);
    // Lays it over `frame` (pixels, origin top left) with the tip on `hotspot`.
    static void drawExportCursor(QImage& frame, CursorSpriteCache& cache, QPointF hotspot,
        double outputScale, double cursorScale, double motionBlurAmount, double motionBlurAngle);
};

} // namespace qv

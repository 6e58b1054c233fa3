/*
 * Draws outlined arrows into sprites and keeps them by look, size and pixel ratio. previewArrow()
 * and exportArrow() turn their arguments into a pixel size and go through find(), which rounds it
 * to a key, returns a kept sprite or rasterises a new one from that key. The two static rasterise
 * functions share the pen and picture helpers and touch no cache state.
 */
#include "editing/CursorSpriteCache.h"

#include "editing/CursorShape.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr int kPreview = 0;
constexpr int kExport = 1;
constexpr std::size_t kCapacity = 32;
constexpr double kMaxPixels = 1024;
constexpr double kKeyUnits = 64; // sizes are kept to 1/64 pixel

std::int64_t keyOf(double value)
{
    // 24.01 pixels becomes 1537 units, kept as 24.015625; anything above 1024 shares the key
    // 65536.
    return std::llround(std::clamp(value, 0.0, kMaxPixels) * kKeyUnits);
}

// A picture of the given size with the arrow drawn by `draw` after moving the origin onto the
// tip, which sits `left` and `top` pixels in: the sprite's place keeps the tip at (0, 0).
template <typename Draw> SpriteBuffer rasterize(int width, int height, int left, int top, Draw draw)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted, so all drawing is
        // finished by then.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(left, top);
        draw(painter);
    }
    return SpriteBuffer::fromImage(image, -left, -top);
}

QPen outlinePen(const QColor& color, double width, Qt::PenJoinStyle join)
{
    QPen pen(QBrush(color), width, Qt::SolidLine,
        join == Qt::RoundJoin ? Qt::RoundCap : Qt::FlatCap, join);
    // A miter runs out to ten line widths across the corner before it is bevelled (the usual
    // vector default); Qt counts its limit from the join point in line widths, half that.
    pen.setMiterLimit(5);
    return pen;
}

} // namespace

SpriteBuffer CursorSpriteCache::rasterizePreviewArrow(double edgePoints, double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // The limit is on the pixel edge, so a high device ratio reaches it at fewer points.
    const double edge = std::min(edgePoints * ratio, kMaxPixels);
    if (!(edge > 0))
        return {};
    const QPainterPath path = CursorShape::path({ edge, edge });
    const QPen white = outlinePen(Qt::white, 3 * ratio, Qt::MiterJoin);
    const QPen black = outlinePen(Qt::black, 1.5 * ratio, Qt::MiterJoin);

    // The white stroke is the widest, so its bounds hold the whole drawing. They are measured
    // because mitred corners reach further than half the line width.
    QPainterPathStroker stroker(white);
    const QRectF bounds = stroker.createStroke(path).boundingRect();
    // Bounds starting at -1.5 give 2 + 1 = 3 pixels; the extra one leaves room for antialiased
    // edges. Whole pixels keep the tip on a pixel corner.
    const int left = static_cast<int>(std::ceil(-bounds.left())) + 1;
    const int top = static_cast<int>(std::ceil(-bounds.top())) + 1;
    const int width = left + static_cast<int>(std::ceil(bounds.right())) + 2;
    const int height = top + static_cast<int>(std::ceil(bounds.bottom())) + 2;
    // The order matters: the fill hides the inner half of both strokes, leaving 0.75 points of
    // black outside the outline and 0.75 of white beyond it.
    return rasterize(width, height, left, top, [&](QPainter& painter) {
        painter.strokePath(path, white);
        painter.strokePath(path, black);
        painter.fillPath(path, Qt::white);
    });
}

SpriteBuffer CursorSpriteCache::rasterizeExportArrow(
    double pixelScale, double designSize, double marginFraction)
{
    const double size = std::min(designSize * pixelScale, kMaxPixels);
    if (!(size > 0))
        return {};
    const double unit = size / 24;
    QPainterPath path = CursorShape::path({ size, size });
    path.setFillRule(Qt::WindingFill);
    // At size 128 this is max(19.2, 9), rounded up to 20, and the side is 20 + 148 = 168. At size
    // 8 the stroke decides: max(1.2, 1.5) gives 2, so a small arrow's outline is not cut off.
    const int margin = static_cast<int>(std::ceil(std::max(marginFraction * size, 1.5 * unit + 1)));
    const int side
        = margin + static_cast<int>(std::ceil((1 + std::max(marginFraction, 0.0)) * size));
    return rasterize(side, side, margin, margin, [&](QPainter& painter) {
        painter.strokePath(path, outlinePen(Qt::white, 3 * unit, Qt::RoundJoin));
        painter.strokePath(path, outlinePen(Qt::black, 1.5 * unit, Qt::RoundJoin));
        painter.fillPath(path, Qt::white);
    });
}

const SpriteBuffer& CursorSpriteCache::previewArrow(double edgePoints, double devicePixelRatio)
{
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // The ratio is part of the key because line widths follow it: 24 points at ratio 2 and 48 at
    // ratio 1 are both 48 pixels, but their white lines are 6 and 3 pixels wide.
    return find(kPreview, edgePoints * ratio, ratio);
}

const SpriteBuffer& CursorSpriteCache::exportArrow(double pixelScale)
{
    return find(kExport, kExportDesignSize * pixelScale, 1);
}

const SpriteBuffer& CursorSpriteCache::find(int kind, double size, double ratio)
{
    const std::int64_t sizeKey = keyOf(size), ratioKey = keyOf(ratio);
    ++m_clock;
    for (Entry& entry : m_entries) {
        if (entry.kind == kind && entry.sizeKey == sizeKey && entry.ratioKey == ratioKey) {
            entry.lastUse = m_clock;
            return entry.sprite;
        }
    }
    // Room is made before the insertion, so the list never exceeds the capacity. Erasing shifts
    // entries and adding may reallocate them, which ends the life of references returned earlier.
    if (m_entries.size() >= kCapacity) {
        const auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
            [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        m_entries.erase(oldest);
    }
    // Rasterised at the kept size, so one key always gives the same picture.
    const double keptSize = static_cast<double>(sizeKey) / kKeyUnits;
    const double keptRatio = static_cast<double>(ratioKey) / kKeyUnits;
    // The preview function multiplies by the ratio again, so it is divided out here: 48 pixels at
    // ratio 2 go in as 24 points.
    Entry entry { kind, sizeKey, ratioKey, m_clock,
        kind == kPreview ? rasterizePreviewArrow(keptSize / keptRatio, keptRatio)
                         : rasterizeExportArrow(keptSize / kExportDesignSize) };
    ++m_rasterizations;
    m_entries.push_back(std::move(entry));
    return m_entries.back().sprite;
}

} // namespace qv

#include "ui/timeline/ZoomSegmentBarSprites.h"

#include "model/ZoomSegment.h"
#include "ui/timeline/ZoomSegmentBar.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace qv::ui {
namespace {

constexpr int kSubPixels = 64;
// Device pixels around the bar's body in a picture: antialiased edges and the shadow below.
constexpr int kMargin = 2;
// Looks kept at most; past that (a painter scale that keeps changing) the cache starts afresh.
constexpr std::size_t kMostSprites = 512;

// The whole device pixel at or left of `device` and the offset past it in 64ths.
std::pair<int, int> split(double device)
{
    double whole = std::floor(device);
    int part = int(std::lround((device - whole) * kSubPixels));
    if (part == kSubPixels) {
        whole += 1;
        part = 0;
    }
    return { int(whole), part };
}

} // namespace

void ZoomSegmentBarSprites::paint(
    QPainter& painter, QPointF center, const ZoomSegment& segment, bool isSelected)
{
    // Logical to device pixels: the painter's own transform and the device's pixel ratio.
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    const QRectF body = ZoomSegmentBar::body(center, ZoomSegmentBar::kMinimumWidth);
    const QPointF topLeft = device.map(body.topLeft());
    const bool copyable = painter.paintEngine()
        && painter.paintEngine()->type() == QPaintEngine::Raster
        && device.type() <= QTransform::TxScale && scale > 0 && device.m22() == scale
        && painter.opacity() == 1.0
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver
        && std::abs(topLeft.x()) < 1e9 && std::abs(topLeft.y()) < 1e9;
    if (!copyable) {
        ZoomSegmentBar::paint(painter, center, segment, isSelected, ZoomSegmentBar::kMinimumWidth);
        return;
    }
    const auto [x, xPart] = split(topLeft.x());
    const auto [y, yPart] = split(topLeft.y());
    const QImage& picture = sprite(
        { scale, xPart, yPart, isSelected, painter.testRenderHint(QPainter::Antialiasing) },
        segment);
    // The picture's pixel ratio is the painter's scale, so it lands 1:1 on whole device pixels.
    painter.drawImage(device.inverted().map(QPointF(x - kMargin, y - kMargin)), picture);
}

const QImage& ZoomSegmentBarSprites::sprite(const Key& key, const ZoomSegment& segment)
{
    if (const auto it = m_sprites.find(key); it != m_sprites.end())
        return it->second;
    if (m_sprites.size() >= kMostSprites)
        m_sprites.clear();
    const auto [scale, xPart, yPart, isSelected, antialiased] = key;
    const double w = ZoomSegmentBar::kMinimumWidth, h = ZoomSegmentBar::kHeight + 1;
    QImage picture(int(std::ceil(w * scale)) + 2 * kMargin + 1,
        int(std::ceil(h * scale)) + 2 * kMargin + 1, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    painter.setTransform(QTransform(scale, 0, 0, scale, kMargin + double(xPart) / kSubPixels,
        kMargin + double(yPart) / kSubPixels));
    ZoomSegmentBar::paint(painter, QPointF(w / 2, ZoomSegmentBar::kHeight / 2), segment, isSelected,
        ZoomSegmentBar::kMinimumWidth);
    painter.end();
    picture.setDevicePixelRatio(scale);
    ++m_drawnCount;
    return m_sprites.emplace(key, std::move(picture)).first->second;
}

} // namespace qv::ui

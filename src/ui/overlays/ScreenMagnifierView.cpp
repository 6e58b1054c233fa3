#include "ui/overlays/ScreenMagnifierView.h"

#include "ui/style/SystemColors.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qv::ui {

ScreenMagnifierView::ScreenMagnifierView(QImage screenshot, MouseEventType event)
    : m_screenshot(std::move(screenshot))
    , m_event(event)
{
}

bool ScreenMagnifierView::drawsSameAs(const OverlayView& other) const
{
    const auto* magnifier = dynamic_cast<const ScreenMagnifierView*>(&other);
    return magnifier && magnifier->m_screenshot == m_screenshot;
}

bool ScreenMagnifierView::isOpaqueIn(const QSizeF& bounds) const
{
    if (m_screenshot.isNull() || m_screenshot.deviceIndependentSize() * kMagnification != bounds)
        return false;
    if (!m_screenshot.hasAlphaChannel())
        return true;
    if (!m_opaque) {
        // The screenshot is a ninth of the picture: reading it is cheap beside the picture.
        const QImage argb = m_screenshot.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Every pixel's bits and-ed together, which the compiler turns into vector code.
        QRgb all = 0xFFFFFFFF;
        const int width = argb.width(), height = argb.height();
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < width; ++x)
                all &= line[x];
        }
        m_opaque = qAlpha(all) == 255;
    }
    return *m_opaque;
}

// Every source pixel as a solid block of kMagnification x kMagnification: each row is widened
// once and copied down, which costs a fraction of a general scaled draw.
QImage ScreenMagnifierView::magnified(const QImage& source)
{
    constexpr int k = static_cast<int>(kMagnification);
    QImage to(source.width() * k, source.height() * k, QImage::Format_ARGB32_Premultiplied);
    magnifyInto(source, to);
    // Three of the screen's pixels a pixel, whatever its scale: the picture keeps its ratio.
    to.setDevicePixelRatio(source.devicePixelRatio());
    return to;
}

void ScreenMagnifierView::magnifyInto(const QImage& source, QImage& to)
{
    constexpr int k = static_cast<int>(kMagnification);
    // Opaque RGB32 pixels are already premultiplied ARGB32 (their alpha byte is 0xFF).
    const QImage from = source.format() == QImage::Format_RGB32
        ? source
        : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const size_t rowBytes = static_cast<size_t>(from.width()) * k * 4;
    const int width = from.width(), height = from.height(); // not asked again for every pixel
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(y));
        auto* first = to.scanLine(y * k);
        auto* out = reinterpret_cast<QRgb*>(first);
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < k; ++i)
                *out++ = in[x];
        for (int i = 1; i < k; ++i)
            std::memcpy(to.scanLine(y * k + i), first, rowBytes);
    }
}

// The image the painter draws on, when the view covers the whole of it as it is: the picture
// can then be made in its pixels, without a picture of its own and a copy a move.
QImage* ScreenMagnifierView::wholeImageOf(QPainter& painter, const QRectF& bounds)
{
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || painter.hasClipping()
        || !painter.deviceTransform().isIdentity())
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    // Opaque pixels are the same bytes in either layout.
    if ((image->format() != QImage::Format_ARGB32_Premultiplied
            && image->format() != QImage::Format_RGB32)
        || bounds != QRectF(QPointF(0, 0), QSizeF(image->size())) || image->devicePixelRatio() != 1)
        return nullptr;
    return image;
}

void ScreenMagnifierView::paint(QPainter& painter, const QRectF& bounds, double) const
{
    // The frame: the outermost two points in the standard blue at half strength, as the theme
    // gives it.
    const QColor blue = SystemColors::blue(QGuiApplication::palette(), 0.5);
    const bool hasPicture
        = !m_screenshot.isNull() && m_screenshot.width() > 0 && m_screenshot.height() > 0;
    if (hasPicture && m_magnified.isNull() && m_screenshot.devicePixelRatio() == 1.0
        && QSizeF(m_screenshot.size()) * kMagnification == bounds.size()) {
        if (QImage* target = wholeImageOf(painter, bounds)) {
            magnifyInto(m_screenshot, *target);
            frame(*target, blue, kFrameWidth);
            return;
        }
    }
    if (hasPicture && m_magnified.isNull())
        m_magnified = magnified(m_screenshot);
    if (hasPicture && m_magnified.deviceIndependentSize() == bounds.size()) {
        // The usual case, the picture filling the view: the frame goes into its pixels and the
        // whole is copied, not blended (nothing lies beneath). Qt's fills of tall thin edges and
        // its blends hand their lines to a thread pool, which cost more than the copy itself.
        if (!m_framed) {
            frame(m_magnified, blue,
                static_cast<int>(std::lround(kFrameWidth * m_magnified.devicePixelRatio())));
            m_framed = true;
        }
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(bounds.topLeft(), m_magnified);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    if (hasPicture) {
        const QSizeF size = m_magnified.deviceIndependentSize();
        painter.drawImage(
            bounds.center() - QPointF(size.width() / 2, size.height() / 2), m_magnified);
    }
    const QRectF b = bounds;
    const double t = kFrameWidth;
    painter.fillRect(QRectF(b.left(), b.top(), b.width(), t), blue);
    painter.fillRect(QRectF(b.left(), b.bottom() - t, b.width(), t), blue);
    painter.fillRect(QRectF(b.left(), b.top() + t, t, b.height() - 2 * t), blue);
    painter.fillRect(QRectF(b.right() - t, b.top() + t, t, b.height() - 2 * t), blue);
}

// Lays `color` over the outermost `width` pixels of `image` (premultiplied source over).
void ScreenMagnifierView::frame(QImage& image, const QColor& color, int width)
{
    const QRgb over = qPremultiply(color.rgba());
    const unsigned keep = 255 - qAlpha(over);
    // What is left of each channel value beneath, looked up rather than divided per pixel.
    std::array<uchar, 256> kept {};
    for (unsigned value = 0; value < 256; ++value)
        kept[value] = uchar(value * keep / 255);
    auto blend = [&](QRgb under) {
        auto channel = [&](int shift) {
            const unsigned value = ((over >> shift) & 0xFF) + kept[(under >> shift) & 0xFF];
            return std::min(value, 255u) << shift;
        };
        return channel(24) | channel(16) | channel(8) | channel(0);
    };
    const int w = image.width(), h = image.height();
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
        const bool edgeRow = y < width || y >= h - width;
        const int left = edgeRow ? w : std::min(width, w);
        for (int x = 0; x < left; ++x)
            line[x] = blend(line[x]);
        for (int x = std::max(left, w - width); x < w; ++x)
            line[x] = blend(line[x]);
    }
}

} // namespace qv::ui

#include "ui/style/ShadowSprite.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::ui {
namespace {

// Three box passes approximate a Gaussian of this radius, over the alpha channel only. On the
// image's own bytes (QImage::scanLine checks for sharing at every call): a camera picture that
// changes size remakes its shadow within a paint.
void blurAlpha(QImage& image, int radius)
{
    if (radius <= 0)
        return;
    const int w = image.width(), h = image.height();
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    std::vector<int> line(std::size_t(std::max(w, h)));
    const int span = 2 * radius + 1;
    // One line of `n` values `step` bytes apart, from `first`.
    auto blurLine = [&](uchar* first, int n, qsizetype step) {
        for (int i = 0; i < n; ++i)
            line[std::size_t(i)] = first[i * step];
        auto at = [&](int i) { return line[std::size_t(std::clamp(i, 0, n - 1))]; };
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        for (int i = 0; i < n; ++i) {
            first[i * step] = uchar(sum / span);
            sum += at(i + radius + 1) - at(i - radius);
        }
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            blurLine(bits + y * stride, w, 1);
        for (int x = 0; x < w; ++x)
            blurLine(bits + x, h, stride);
    }
}

} // namespace

const QImage& ShadowSprite::image(
    QSizeF size, double cornerRadius, double blur, double opacity, bool ellipse)
{
    if (m_size == size && m_radius == cornerRadius && m_blur == blur && m_opacity == opacity
        && m_ellipse == ellipse)
        return m_image;
    m_margin = int(std::ceil(blur * 2)) + 2;
    QImage alpha(int(std::ceil(size.width())) + 2 * m_margin,
        int(std::ceil(size.height())) + 2 * m_margin, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, float(opacity)));
        const QRectF shape(QPointF(m_margin, m_margin), size);
        if (ellipse)
            p.drawEllipse(shape);
        else
            p.drawRoundedRect(shape, cornerRadius, cornerRadius);
    }
    blurAlpha(alpha, int(std::lround(blur / 2)));
    m_image = alpha;
    m_size = size;
    m_radius = cornerRadius;
    m_blur = blur;
    m_opacity = opacity;
    m_ellipse = ellipse;
    return m_image;
}

} // namespace qv::ui

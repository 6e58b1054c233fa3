#include "ui/style/ShadowSprite.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::ui {
namespace {

// Three box passes approximate a Gaussian of this radius, over the alpha channel only.
void blurAlpha(QImage& image, int radius)
{
    if (radius <= 0)
        return;
    const int w = image.width(), h = image.height();
    std::vector<int> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> uchar& {
                return horizontal ? image.scanLine(l)[i] : image.scanLine(i)[l];
            };
            for (int i = 0; i < n; ++i)
                line[i] = at(i);
            int sum = 0;
            const int span = 2 * radius + 1;
            for (int i = -radius; i <= radius; ++i)
                sum += line[std::clamp(i, 0, n - 1)];
            for (int i = 0; i < n; ++i) {
                at(i) = uchar(sum / span);
                sum += line[std::clamp(i + radius + 1, 0, n - 1)];
                sum -= line[std::clamp(i - radius, 0, n - 1)];
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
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

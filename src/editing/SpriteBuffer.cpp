#include "editing/SpriteBuffer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Blurs reach at most this far: a larger request comes only from broken settings and would
// otherwise allocate without bound.
constexpr double kMaxReach = 256;

// The blend of one premultiplied channel value (0...1) over an 8-bit one.
inline std::uint32_t blendChannel(float source, std::uint32_t destination, float keep)
{
    const float value = source * 255.0f + static_cast<float>(destination) * keep;
    return static_cast<std::uint32_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

} // namespace

SpriteBuffer::SpriteBuffer(int width, int height, int channels, int originX, int originY)
    : m_width(std::max(0, width))
    , m_height(std::max(0, height))
    , m_channels(channels)
    , m_originX(originX)
    , m_originY(originY)
    , m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height)
          * static_cast<std::size_t>(channels))
{
}

SpriteBuffer SpriteBuffer::fromImage(const QImage& image, int originX, int originY)
{
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    SpriteBuffer buffer(source.width(), source.height(), 4, originX, originY);
    float* out = buffer.m_pixels.data();
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            *out++ = static_cast<float>(qRed(line[x])) / 255.0f;
            *out++ = static_cast<float>(qGreen(line[x])) / 255.0f;
            *out++ = static_cast<float>(qBlue(line[x])) / 255.0f;
            *out++ = static_cast<float>(qAlpha(line[x])) / 255.0f;
        }
    }
    return buffer;
}

QImage SpriteBuffer::toImage() const
{
    QImage image(std::max(1, m_width), std::max(1, m_height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto byte
        = [](float v) { return static_cast<int>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); };
    for (int y = 0; y < m_height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < m_width; ++x) {
            if (m_channels == 1) {
                line[x] = qRgba(0, 0, 0, byte(at(x, y, 0)));
            } else {
                line[x] = qRgba(
                    byte(at(x, y, 0)), byte(at(x, y, 1)), byte(at(x, y, 2)), byte(at(x, y, 3)));
            }
        }
    }
    return image;
}

SpriteBuffer SpriteBuffer::convolved(std::span<const Tap> taps) const
{
    if (taps.empty() || isEmpty())
        return *this;
    int minDx = taps[0].dx, maxDx = taps[0].dx, minDy = taps[0].dy, maxDy = taps[0].dy;
    for (const Tap& tap : taps) {
        minDx = std::min(minDx, tap.dx);
        maxDx = std::max(maxDx, tap.dx);
        minDy = std::min(minDy, tap.dy);
        maxDy = std::max(maxDy, tap.dy);
    }
    const int reachX = maxDx - minDx, reachY = maxDy - minDy;
    const int outWidth = m_width + reachX, outHeight = m_height + reachY;
    const int ch = m_channels;

    // The input in a zero border as wide as the kernel's reach. With the output laid out at the
    // padded stride, every tap reads the padded input at one constant flat offset, so each tap
    // is one contiguous multiply-add; the columns past the output's width are discarded.
    const int stride = m_width + 2 * reachX;
    const int paddedHeight = m_height + 2 * reachY;
    std::vector<float> padded(
        (static_cast<std::size_t>(paddedHeight) * stride + reachX + 1) * ch, 0.0f);
    for (int y = 0; y < m_height; ++y) {
        std::copy_n(&m_pixels[static_cast<std::size_t>(y * m_width * ch)], m_width * ch,
            &padded[(static_cast<std::size_t>(y + reachY) * stride + reachX) * ch]);
    }
    const std::size_t count = static_cast<std::size_t>(outHeight) * stride * ch;
    std::vector<float> sums(count, 0.0f);
    for (const Tap& tap : taps) {
        const std::size_t offset = (static_cast<std::size_t>(minDy - tap.dy + reachY) * stride
                                       + static_cast<std::size_t>(minDx - tap.dx + reachX))
            * ch;
        const float weight = tap.weight;
        float* __restrict out = sums.data();
        const float* __restrict in = padded.data() + offset;
        for (std::size_t i = 0; i < count; ++i)
            out[i] += weight * in[i];
    }

    SpriteBuffer result(outWidth, outHeight, ch, m_originX + minDx, m_originY + minDy);
    for (int y = 0; y < outHeight; ++y) {
        std::copy_n(&sums[static_cast<std::size_t>(y) * stride * ch], outWidth * ch,
            &result.m_pixels[static_cast<std::size_t>(y * outWidth * ch)]);
    }
    return result;
}

SpriteBuffer SpriteBuffer::shifted(double dx, double dy) const
{
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::abs(dx) > 1e6 || std::abs(dy) > 1e6)
        return {};
    const double wholeX = std::floor(dx), wholeY = std::floor(dy);
    const auto fx = static_cast<float>(dx - wholeX), fy = static_cast<float>(dy - wholeY);
    std::vector<Tap> taps;
    const Tap candidates[] = { { 0, 0, (1 - fx) * (1 - fy) }, { 1, 0, fx * (1 - fy) },
        { 0, 1, (1 - fx) * fy }, { 1, 1, fx * fy } };
    for (const Tap& tap : candidates) {
        if (tap.weight > 0)
            taps.push_back(tap);
    }
    SpriteBuffer result = taps.size() == 1 ? *this : convolved(taps);
    result.m_originX += static_cast<int>(wholeX);
    result.m_originY += static_cast<int>(wholeY);
    return result;
}

SpriteBuffer SpriteBuffer::gaussianBlurred(double sigma) const
{
    if (!(sigma >= 0.05) || isEmpty())
        return *this;
    sigma = std::min(sigma, kMaxReach / 3);
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> weights;
    float total = 0;
    for (int i = -reach; i <= reach; ++i) {
        const auto w = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
        weights.push_back(w);
        total += w;
    }
    std::vector<Tap> horizontal, vertical;
    for (int i = -reach; i <= reach; ++i) {
        const float w = weights[static_cast<std::size_t>(i + reach)] / total;
        horizontal.push_back({ i, 0, w });
        vertical.push_back({ 0, i, w });
    }
    return convolved(horizontal).convolved(vertical);
}

SpriteBuffer SpriteBuffer::directionalBlurred(double radius, double angle) const
{
    if (!(radius > 0) || isEmpty())
        return *this;
    radius = std::min(radius, kMaxReach);
    // 2n + 1 evenly spaced, equally weighted samples from −radius to +radius, each split
    // bilinearly onto the four pixels around it.
    const int n = std::max(1, static_cast<int>(std::ceil(radius)));
    const int side = 2 * n + 3, centre = n + 1;
    std::vector<float> grid(static_cast<std::size_t>(side * side), 0.0f);
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    const float share = 1.0f / static_cast<float>(2 * n + 1);
    for (int k = -n; k <= n; ++k) {
        const double t = radius * k / n;
        const double ox = t * cosA, oy = t * sinA;
        const double ix = std::floor(ox), iy = std::floor(oy);
        const auto fx = static_cast<float>(ox - ix), fy = static_cast<float>(oy - iy);
        const int gx = static_cast<int>(ix) + centre, gy = static_cast<int>(iy) + centre;
        grid[static_cast<std::size_t>(gy * side + gx)] += share * (1 - fx) * (1 - fy);
        grid[static_cast<std::size_t>(gy * side + gx + 1)] += share * fx * (1 - fy);
        grid[static_cast<std::size_t>((gy + 1) * side + gx)] += share * (1 - fx) * fy;
        grid[static_cast<std::size_t>((gy + 1) * side + gx + 1)] += share * fx * fy;
    }
    std::vector<Tap> taps;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float w = grid[static_cast<std::size_t>(y * side + x)];
            if (w > 1e-6f)
                taps.push_back({ x - centre, y - centre, w });
        }
    }
    return convolved(taps);
}

SpriteBuffer SpriteBuffer::shadow(double opacity) const
{
    SpriteBuffer result(m_width, m_height, 1, m_originX, m_originY);
    const auto factor = static_cast<float>(opacity);
    const std::size_t count = static_cast<std::size_t>(m_width) * m_height;
    for (std::size_t i = 0; i < count; ++i)
        result.m_pixels[i] = m_pixels[i * m_channels + (m_channels - 1)] * factor;
    return result;
}

SpriteBuffer SpriteBuffer::over(const SpriteBuffer& top, const SpriteBuffer& bottom)
{
    if (top.isEmpty())
        return bottom;
    if (bottom.isEmpty())
        return top;
    const int left = std::min(top.m_originX, bottom.m_originX);
    const int upper = std::min(top.m_originY, bottom.m_originY);
    const int right = std::max(top.m_originX + top.m_width, bottom.m_originX + bottom.m_width);
    const int lower = std::max(top.m_originY + top.m_height, bottom.m_originY + bottom.m_height);
    const int ch = (top.m_channels == 1 && bottom.m_channels == 1) ? 1 : 4;
    SpriteBuffer result(right - left, lower - upper, ch, left, upper);

    // Bottom first, then top over it, row by row.
    const auto place = [&](const SpriteBuffer& layer, bool blend) {
        for (int y = 0; y < layer.m_height; ++y) {
            float* out = &result.m_pixels[(static_cast<std::size_t>(y + layer.m_originY - upper)
                                                  * result.m_width
                                              + static_cast<std::size_t>(layer.m_originX - left))
                * ch];
            const float* in
                = &layer.m_pixels[static_cast<std::size_t>(y * layer.m_width) * layer.m_channels];
            for (int x = 0; x < layer.m_width; ++x, out += ch, in += layer.m_channels) {
                const float alpha = in[layer.m_channels - 1];
                const float keep = blend ? 1 - alpha : 0;
                if (ch == 1) {
                    out[0] = alpha + out[0] * keep;
                    continue;
                }
                for (int c = 0; c < 3; ++c)
                    out[c] = (layer.m_channels == 4 ? in[c] : 0.0f) + out[c] * keep;
                out[3] = alpha + out[3] * keep;
            }
        }
    };
    place(bottom, false);
    place(top, true);
    return result;
}

void SpriteBuffer::blendInto(QImage& target, QPoint offset) const
{
    if (isEmpty() || target.isNull())
        return;
    const QImage::Format format = target.format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32) {
        QPainter painter(&target);
        painter.drawImage(QPoint(m_originX + offset.x(), m_originY + offset.y()), toImage());
        return;
    }
    const bool opaque = format == QImage::Format_RGB32;
    const int x0 = m_originX + offset.x(), y0 = m_originY + offset.y();
    const int fromX = std::max(0, -x0), toX = std::min(m_width, target.width() - x0);
    const int fromY = std::max(0, -y0), toY = std::min(m_height, target.height() - y0);
    for (int y = fromY; y < toY; ++y) {
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(y0 + y));
        for (int x = fromX; x < toX; ++x) {
            const float* in = &m_pixels[static_cast<std::size_t>((y * m_width + x) * m_channels)];
            const float alpha = in[m_channels - 1];
            if (alpha <= 0)
                continue;
            const float keep = 1 - alpha;
            const QRgb d = line[x0 + x];
            const float r = m_channels == 4 ? in[0] : 0.0f;
            const float g = m_channels == 4 ? in[1] : 0.0f;
            const float b = m_channels == 4 ? in[2] : 0.0f;
            const std::uint32_t a = opaque ? 255u : blendChannel(alpha, qAlpha(d), keep);
            line[x0 + x] = (a << 24) | (blendChannel(r, qRed(d), keep) << 16)
                | (blendChannel(g, qGreen(d), keep) << 8) | blendChannel(b, qBlue(d), keep);
        }
    }
}

} // namespace qv

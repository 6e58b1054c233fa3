/*
 * Keeps a picture as premultiplied floats, row after row with alpha as the last channel, and
 * moves, filters, stacks and draws it. Pixels come in through fromImage, pass through operations
 * that each return a new buffer, and leave through toImage or blendInto. The origin travels along:
 * a result that grows to the left or upward gets a smaller origin, so the picture stays where it
 * was in pixel space. shifted splits a move into a change of origin and a small convolution, and
 * over uses the origins to line up its two layers.
 */
#include "editing/SpriteBuffer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace {

typedef float Four __attribute__((vector_size(16)));
typedef int FourInts __attribute__((vector_size(16)));

// A premultiplied pixel (red, green, blue, alpha; 0...1) over an 8-bit one: the four channels
// at once.
inline QRgb blendPixel(Four source, QRgb destination, bool opaque)
{
    const FourInts bytes { qRed(destination), qGreen(destination), qBlue(destination),
        qAlpha(destination) };
    const float keep = 1 - source[3];
    // Source over on premultiplied values: the source is added whole and only the destination is
    // scaled. The 0.5 makes the truncation below round to nearest: red 0.5 at alpha 0.5 over red
    // 200 gives 127.5 + 100 + 0.5 = 228.
    const Four value = source * 255.0f + __builtin_convertvector(bytes, Four) * keep + 0.5f;
    FourInts result = __builtin_convertvector(value, FourInts);
    result = result > 255 ? 255 : result;
    result = result < 0 ? 0 : result;
    // An opaque target keeps alpha at 255 whatever the blend gave, as RGB32 expects its top byte
    // to be 0xff.
    return qRgba(result[0], result[1], result[2], opaque ? 255 : result[3]);
}

} // namespace

// A negative size becomes 0 and so an empty buffer. The pixels start at zero, which is
// transparent; over relies on that wherever neither layer reaches.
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
    // Premultiplied before any filtering, so that a weighted sum does not pull in the colour of
    // transparent pixels.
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
    // At least 1 × 1, because a QImage without an extent is null; an empty buffer gives one
    // transparent pixel.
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
    // The extremes of the taps give both the growth of the output and its new origin. Taps from −2
    // to 2 on a picture 5 wide at origin 10 give 9 columns from origin 8.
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
    // padded stride, every tap reads the padded input at one constant flat offset, so the
    // whole output is one run of multiply-adds; the columns past its width are discarded.
    const int stride = m_width + 2 * reachX;
    const int paddedHeight = m_height + 2 * reachY;
    // The extra reachX + 1 pixels at the end are needed: the last output row also computes the
    // columns that are later discarded, and with the largest offset these read up to reachX pixels
    // past the last padded row.
    std::vector<float> padded(
        (static_cast<std::size_t>(paddedHeight) * stride + reachX + 1) * ch, 0.0f);
    for (int y = 0; y < m_height; ++y) {
        std::copy_n(&m_pixels[static_cast<std::size_t>(y * m_width * ch)], m_width * ch,
            &padded[(static_cast<std::size_t>(y + reachY) * stride + reachX) * ch]);
    }
    const std::size_t count = static_cast<std::size_t>(outHeight) * stride * ch;
    struct FlatTap {
        std::size_t offset;
        float weight;
    };
    std::vector<FlatTap> flat;
    flat.reserve(taps.size());
    for (const Tap& tap : taps) {
        // Output column x lies at x + minDx and so reads input column x + minDx − dx, which the
        // border moves right by reachX. As dx lies between minDx and maxDx, the column part stays
        // within 0...reachX and never turns negative before the cast; rows work alike.
        flat.push_back({ (static_cast<std::size_t>(minDy - tap.dy + reachY) * stride
                             + static_cast<std::size_t>(minDx - tap.dx + reachX))
                * ch,
            tap.weight });
    }
    // Eight outputs at a time, every tap added in registers before one store: the loads of
    // the padded input stay in cache and nothing is stored twice.
    std::vector<float> sums(count);
    const float* in = padded.data();
    float* out = sums.data();
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Four low {}, high {};
        for (const FlatTap& tap : flat) {
            Four a, b;
            // Copied with memcpy because the offsets need not be multiples of 16 bytes, which a
            // direct load of a Four would require.
            std::memcpy(&a, in + i + tap.offset, sizeof a);
            std::memcpy(&b, in + i + tap.offset + 4, sizeof b);
            low += tap.weight * a;
            high += tap.weight * b;
        }
        std::memcpy(out + i, &low, sizeof low);
        std::memcpy(out + i + 4, &high, sizeof high);
    }
    // The floats left over when the count is no multiple of 8.
    for (; i < count; ++i) {
        float sum = 0;
        for (const FlatTap& tap : flat)
            sum += tap.weight * in[i + tap.offset];
        out[i] = sum;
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
    // Checked before the casts to int below, which are undefined for values out of range.
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::abs(dx) > 1e6 || std::abs(dy) > 1e6)
        return {};
    // Floor rather than truncation keeps the fraction at 0 or above for negative moves: −0.25
    // becomes a whole move of −1 and a fraction of 0.75.
    const double wholeX = std::floor(dx), wholeY = std::floor(dy);
    const auto fx = static_cast<float>(dx - wholeX), fy = static_cast<float>(dy - wholeY);
    std::vector<Tap> taps;
    const Tap candidates[] = { { 0, 0, (1 - fx) * (1 - fy) }, { 1, 0, fx * (1 - fy) },
        { 0, 1, (1 - fx) * fy }, { 1, 1, fx * fy } };
    // Zero weights are left out so that a move along one axis does not add an empty row or column
    // along the other.
    for (const Tap& tap : candidates) {
        if (tap.weight > 0)
            taps.push_back(tap);
    }
    SpriteBuffer result = taps.size() == 1 ? *this : convolved(taps);
    result.m_originX += static_cast<int>(wholeX);
    result.m_originY += static_cast<int>(wholeY);
    return result;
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
    // One channel is enough only when both layers are shadows; otherwise a shadow is widened to
    // black with its alpha.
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
                // The bottom layer is written as it is; the top keeps 1 − alpha of what lies
                // below. A shadow of alpha 0.5 over opaque white gives colour 0.5 and alpha 1.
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
    // Clipped in buffer coordinates: 10 columns placed at x0 = −3 on a target 5 wide leave columns
    // 3 to 7, which land on 0 to 4. Without overlap the range is empty and the loops do nothing.
    const int fromX = std::max(0, -x0), toX = std::min(m_width, target.width() - x0);
    const int fromY = std::max(0, -y0), toY = std::min(m_height, target.height() - y0);
    for (int y = fromY; y < toY; ++y) {
        // Offset by x0 so that the buffer's own x indexes both rows; only the clipped range may be
        // used with it.
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(y0 + y)) + x0;
        const float* in = &m_pixels[static_cast<std::size_t>(y * m_width) * m_channels];
        for (int x = fromX; x < toX; ++x) {
            Four source;
            if (m_channels == 1)
                source = Four { 0, 0, 0, in[x] };
            else
                std::memcpy(&source, in + static_cast<std::size_t>(x) * 4, sizeof source);
            if (source[3] < 1.0f / 512) // would not change an 8-bit channel
                continue;
            line[x] = blendPixel(source, line[x], opaque);
        }
    }
}

} // namespace qv

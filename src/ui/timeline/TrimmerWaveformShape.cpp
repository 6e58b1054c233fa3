#include "ui/timeline/TrimmerWaveformShape.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace qv::ui {

void TrimmerWaveformShape::forEachBar(
    const QRectF& rect, const std::function<void(double x, double top, double bottom)>& bar) const
{
    if (samples.empty() || !(duration > 0))
        return;
    const double mid = rect.height() / 2;
    const std::size_t n = samples.size();
    const double step = n > 1 ? duration / double(n - 1) : 0;
    // The samples are evenly spaced, so the visible ones are a range found by arithmetic; the
    // range is widened by one on each side and each sample still checked against the window.
    std::size_t first = 0, last = n;
    if (step > 0) {
        const double from = std::floor(viewport.visibleStart / step) - 1;
        const double to = std::ceil(viewport.visibleEnd / step) + 2;
        first = from <= 0 ? 0 : std::min(n, std::size_t(from));
        last = to <= 0 ? 0 : std::min(n, std::size_t(std::min(to, double(n))));
    }
    for (std::size_t i = first; i < last; ++i) {
        const double progress = n > 1 ? double(i) / double(n - 1) : 0;
        const double t = progress * duration;
        if (t < viewport.visibleStart || t > viewport.visibleEnd)
            continue;
        const double x = viewport.timeToX(t, rect.width());
        const double a = double(samples[i]) * rect.height();
        // A path keeps no line of no length nor a point that is no number.
        if (!(a != 0) || !std::isfinite(x) || !std::isfinite(a))
            continue;
        bar(x, mid - a / 2, mid + a / 2);
    }
}

QPainterPath TrimmerWaveformShape::path(const QRectF& rect) const
{
    QPainterPath result;
    forEachBar(rect, [&](double x, double top, double bottom) {
        result.moveTo(x, top);
        result.lineTo(x, bottom);
    });
    return result;
}

QImage TrimmerWaveformShape::picture(
    const QRectF& rect, double devicePixelRatio, const QColor& color) const
{
    const double dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // A pixel is the pen's where its centre lies inside a bar's stroke: the bar widened by half
    // the pen each way and lengthened by as much at each end.
    const double half = 0.5 * dpr;
    const int width = std::max(1, int(std::ceil(rect.right() * dpr)));
    const int height = std::max(1, int(std::ceil((rect.bottom() + 1) * dpr)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);

    // Per column, +1 where a bar's stroke starts and -1 past where it ends, row by row.
    struct Run {
        int column, from, to;
    };
    std::vector<Run> runs;
    const auto pixels = [](double from, double to, int limit) {
        // The pixels whose centres c + 0.5 lie in [from, to).
        return std::pair { std::clamp(int(std::ceil(from - 0.5)), 0, limit),
            std::clamp(int(std::ceil(to - 0.5)), 0, limit) };
    };
    forEachBar(rect, [&](double x, double top, double bottom) {
        const double cx = (rect.left() + x) * dpr;
        const double y0 = (rect.top() + std::min(top, bottom)) * dpr - half;
        const double y1 = (rect.top() + std::max(top, bottom)) * dpr + half;
        const auto [c0, c1] = pixels(cx - half, cx + half, width);
        const auto [r0, r1] = pixels(y0, y1, height);
        if (r0 < r1)
            for (int c = c0; c < c1; ++c)
                runs.push_back({ c, r0, r1 });
    });
    if (runs.empty())
        return image;
    std::stable_sort(
        runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.column < b.column; });

    // The colour blended over nothing once, twice, …: as the engine blends bar after bar.
    constexpr int kMostLayers = 64;
    std::array<QRgb, kMostLayers + 1> layers {};
    const QRgb src = qPremultiply(color.rgba());
    const auto mul = [](int c, int a) {
        const int t = c * a;
        return (t + (t >> 8) + 0x80) >> 8;
    };
    for (int k = 1; k <= kMostLayers; ++k) {
        const QRgb p = layers[k - 1];
        const int rest = 255 - qAlpha(src);
        layers[k] = qRgba(qRed(src) + mul(qRed(p), rest), qGreen(src) + mul(qGreen(p), rest),
            qBlue(src) + mul(qBlue(p), rest), qAlpha(src) + mul(qAlpha(p), rest));
    }

    std::vector<int> change(std::size_t(height) + 1);
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    const std::size_t stride = std::size_t(image.bytesPerLine()) / sizeof(QRgb);
    for (std::size_t i = 0; i < runs.size();) {
        const int column = runs[i].column;
        int top = height, bottom = 0;
        for (; i < runs.size() && runs[i].column == column; ++i) {
            ++change[std::size_t(runs[i].from)];
            --change[std::size_t(runs[i].to)];
            top = std::min(top, runs[i].from);
            bottom = std::max(bottom, runs[i].to);
        }
        int count = 0;
        for (int row = top; row < bottom; ++row) {
            count += std::exchange(change[std::size_t(row)], 0);
            if (count > 0)
                bits[std::size_t(row) * stride + std::size_t(column)]
                    = layers[std::size_t(std::min(count, kMostLayers))];
        }
        change[std::size_t(bottom)] = 0;
    }
    return image;
}

} // namespace qv::ui

#include "ui/timeline/TrimmerWaveformShape.h"

#include <algorithm>
#include <cmath>

namespace qv::ui {

QPainterPath TrimmerWaveformShape::path(const QRectF& rect) const
{
    QPainterPath result;
    if (samples.empty() || !(duration > 0))
        return result;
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
        result.moveTo(x, mid - a / 2);
        result.lineTo(x, mid + a / 2);
    }
    return result;
}

} // namespace qv::ui

#include "ui/trimmer/PreviewGeometry.h"

#include "ui/trimmer/TrimmerSettings.h"

#include <algorithm>

namespace qv::ui::previewGeometry {

double aspectOf(platform::Size natural)
{
    return natural.width / std::max(1.0, natural.height);
}

OutputAspectRatio outputAspect(const TrimmerSettings& settings)
{
    return settings.verticalStack ? OutputAspectRatio::ratio9x16 : settings.selectedAspect;
}

double targetAspect(const TrimmerSettings& settings, platform::Size natural)
{
    return outputAspectRatio::ratio(outputAspect(settings)).value_or(aspectOf(natural));
}

QSizeF previewSize(QSizeF area, double aspect)
{
    const double w = area.width(), h = area.height();
    if (!(aspect > 0))
        return { w, h };
    if (w / std::max(1.0, h) < aspect)
        return { w, w / aspect };
    return { h * aspect, h };
}

StandardLayout standardLayout(
    QSizeF canvas, const TrimmerSettings& s, platform::Size natural, bool backgroundEnabled)
{
    StandardLayout layout;
    const double w = canvas.width(), h = canvas.height();
    layout.k = h / 1080.0;
    const double av = aspectOf(natural);
    const OutputAspectRatio aspect = outputAspect(s);
    const double at = outputAspectRatio::ratio(aspect).value_or(av);
    const QSizeF video = at < av ? QSizeF(w, w / std::max(av, 1e-9)) : QSizeF(h * av, h);
    layout.video = QRectF(QPointF((w - video.width()) / 2, (h - video.height()) / 2), video);
    const double p = backgroundEnabled ? s.paddingPixels * layout.k : 0;
    layout.inner = layout.video.adjusted(p, p, -p, -p);
    if (layout.inner.width() < 0 || layout.inner.height() < 0)
        layout.inner = QRectF(layout.video.center(), QSizeF(0, 0));
    layout.radius = backgroundEnabled ? s.backgroundCornerRadius * layout.k : 0;
    layout.shadowOpacity = backgroundEnabled ? s.screenShadowOpacity : 0;
    layout.shadowRadius = s.screenShadowRadius * layout.k;
    layout.shadowOffsetY = 10 * layout.k;
    layout.drawBackground = backgroundEnabled || aspect != OutputAspectRatio::original;
    return layout;
}

VerticalLayout verticalLayout(QSizeF canvas)
{
    VerticalLayout layout;
    const double w = canvas.width(), h = canvas.height();
    layout.k = h / 1920.0;
    layout.gap = 4 * layout.k;
    const double hc = 0.35 * h - layout.gap / 2;
    const double hs = 0.65 * h - layout.gap / 2;
    layout.cameraPanel = QRectF(0, 0, w, hc);
    layout.screenPanel = QRectF(0, hc + layout.gap, w, hs);
    auto inset = [](const QRectF& panel) {
        return QRectF(panel.x() + 8, panel.y() + 4, std::max(0.0, panel.width() - 16),
            std::max(0.0, panel.height() - 8));
    };
    layout.cameraContent = inset(layout.cameraPanel);
    layout.screenContent = inset(layout.screenPanel);
    layout.radius = 12 * layout.k;
    return layout;
}

platform::Point sourcePointAt(QPointF at, const QRectF& picture, const QTransform& zoom)
{
    bool invertible = false;
    const QTransform inverse = zoom.inverted(&invertible);
    QPointF local = at - picture.topLeft();
    if (invertible)
        local = inverse.map(local);
    auto unit
        = [](double v, double extent) { return std::clamp(v / std::max(1.0, extent), 0.0, 1.0); };
    return { unit(local.x(), picture.width()), unit(local.y(), picture.height()) };
}

} // namespace qv::ui::previewGeometry

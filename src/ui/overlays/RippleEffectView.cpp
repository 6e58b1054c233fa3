/*
 * Computes and paints a click ripple as a pure function of elapsed seconds, with no state changing
 * between frames. The click kind selects a style, whose duration drives an eased progress; ring
 * scales and opacities follow from that, and painting draws the rings first, then the dot over
 * them.
 */
#include "ui/overlays/RippleEffectView.h"

#include "ui/overlays/OverlayColors.h"

#include <QEasingCurve>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv::ui {

using namespace OverlayColors;

RippleEffectView::RippleEffectView(QColor color, ClickType clickType)
    : m_color(std::move(color))
    , m_clickType(clickType)
{
}

RippleEffectView::Style RippleEffectView::style() const
{
    switch (m_clickType) {
    case ClickType::rightClick:
        return { 2, purple(), 4, 0.6 };
    case ClickType::doubleClick:
        return { 4, yellow(), 2, 0.4 };
    case ClickType::leftClick:
        break;
    }
    // Left clicks land here after the break, the one case that uses the given colour.
    return { 3, m_color, 3, 0.6 };
}

double RippleEffectView::progress(double seconds) const
{
    // Times before the start or past the end are held at the first or last frame.
    const double t = std::clamp(seconds / style().duration, 0.0, 1.0);
    return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t);
}

RippleEffectView::Ring RippleEffectView::ring(int index, double seconds) const
{
    // Halfway through a left click (0.3 s of 0.6), easing gives p = 0.75: ring 0 has scale 0.775
    // and opacity 0.2, ring 1 has 0.675 and 0.16.
    const double p = progress(seconds);
    const double scale = 0.1 + 0.9 * p;
    const double opacity = 0.8 * (1 - p);
    return { scale - 0.1 * index, opacity * (1 - 0.2 * index) };
}

bool RippleEffectView::isAnimatingAt(double seconds) const
{
    // At exactly the duration every opacity has reached 0, so stopping there leaves nothing
    // visible.
    return seconds < style().duration;
}

void RippleEffectView::paint(QPainter& painter, const QRectF& bounds, double seconds) const
{
    const Style s = style();
    const double side = std::min(bounds.width(), bounds.height());
    const QRectF base(bounds.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.setRenderHint(QPainter::Antialiasing);
    // Each layer is scaled about the centre as a whole, its line width included; a negative
    // scale mirrors the circle onto itself.
    auto scaled = [&](double factor, auto draw) {
        const double f = std::abs(factor);
        // Ring 1 has scale 0 at time 0, and ring 2 has -0.1, drawn at 0.1.
        if (f == 0)
            return;
        painter.save();
        painter.translate(bounds.center());
        painter.scale(f, f);
        painter.translate(-bounds.center());
        draw();
        painter.restore();
    };
    for (int i = 0; i < s.rippleCount; ++i) {
        const Ring r = ring(i, seconds);
        if (r.opacity <= 0)
            continue;
        scaled(r.scale, [&] {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(withOpacity(s.effectColor, r.opacity), s.lineWidth));
            painter.drawEllipse(base);
        });
    }
    const double dot = ring(0, seconds).opacity;
    if (dot > 0)
        scaled(0.2, [&] {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(s.effectColor, dot));
            painter.drawEllipse(base);
        });
}

} // namespace qv::ui

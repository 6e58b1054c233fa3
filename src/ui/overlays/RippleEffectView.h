#pragma once
// The ripple at an accepted click: concentric rings and a centre dot that expand and fade out
// once, from the moment the view is shown. The kind of click decides the rings' number, colour,
// width and speed; the colour given is used for left clicks only.
// Thread: main.

#include "model/ClickType.h"
#include "ui/overlays/OverlayView.h"

#include <QColor>

namespace qv::ui {

class RippleEffectView : public OverlayView {
public:
    struct Style {
        int rippleCount = 3;
        QColor effectColor;
        double lineWidth = 3;
        double duration = 0.6; // seconds
    };
    // One ring's scale of the base circle (the largest in the bounds) and its opacity.
    struct Ring {
        double scale = 0;
        double opacity = 0;
    };

    RippleEffectView(QColor color, ClickType clickType);

    Style style() const;
    // Ring `index` at `seconds` after the view was shown; the dot fades with ring 0.
    Ring ring(int index, double seconds) const;

    void paint(QPainter& painter, const QRectF& bounds, double seconds) const override;
    bool isAnimatingAt(double seconds) const override;

private:
    double progress(double seconds) const;

    QColor m_color;
    ClickType m_clickType;
};

} // namespace qv::ui
